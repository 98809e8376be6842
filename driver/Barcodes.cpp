// The barcode scanner (parameters, scans, symbology names) and barcode printing.
#include "driver/BarcodeRules.h"
#include "driver/BarcodeTables.h"
#include "driver/HeadLimits.h"
#include "driver/TDPrinter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace quillset {

namespace {

// The text of a reply up to its NUL, never beyond the bytes that arrived.
std::string_view ReplyText(const std::uint8_t* reply, std::size_t count) {
    const char* text = reinterpret_cast<const char*>(reply);
    return {text, ::strnlen(text, count)};
}

// Reads only the digits at the front of text: "12x" gives 12 with end at the x, so a caller that
// must reject trailing characters has to check end itself. A leading space or plus sign, no digits
// at all, or a number too large for Number makes it fail, and value then keeps what it held
// before.
template <typename Number>
bool ParseDecimal(std::string_view text, Number& value, const char** end = nullptr) {
    const auto [next, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end)
        *end = next;
    return problem == std::errc() && next != text.data();
}

// The rows are grouped by their limits, not sorted by number, hence the search from the top. A
// parameter between the ranges gets null: 15 lies after 0 to 14 and before 17.
const ScannerParameterRule* FindParameterRule(std::uint16_t parameter) {
    const auto* rule = std::find_if(ScannerParameterRules.begin(), ScannerParameterRules.end(),
                                    [parameter](const ScannerParameterRule& row) {
                                        return parameter >= row.first && parameter <= row.last;
                                    });
    return rule == ScannerParameterRules.end() ? nullptr : rule;
}

// For parameter 78, whose row allows 1 to 4, a reported 3 stays 3, a 0 becomes 1 and 255 passes as
// it is.
std::uint8_t KeptValue(const ScannerParameterRule& rule, std::uint8_t value) {
    if (value == ScannerValueAlwaysKept || (value >= rule.lowest && value <= rule.highest))
        return value;
    return rule.replacement;
}

// "number value": the value's low byte, when the number is the one asked for.
bool ParseParameterReply(std::string_view reply, std::uint16_t parameter, std::uint8_t& value) {
    const std::size_t space = reply.find(' ');
    unsigned long number = 0;
    const char* numberEnd = nullptr;
    // The number has to fill everything before the space, which the end pointer proves: "136 5"
    // passes for parameter 136, "136x 5" does not. A reply about another parameter is turned down
    // here too.
    if (space == std::string_view::npos || !ParseDecimal(reply.substr(0, space), number, &numberEnd) ||
        numberEnd != reply.data() + space || number != parameter)
        return false;
    unsigned long reported = 0;
    if (!ParseDecimal(reply.substr(space + 1), reported))
        return false;
    // Parsing into unsigned long lets a value above 255 through to this cut, so 300 becomes 44,
    // and KeptValue judges the 44.
    value = static_cast<std::uint8_t>(reported & 0xFF);
    return true;
}

} // namespace

// --- Scanner ---------------------------------------------------------------------------------

std::string_view BarcodeResultText(BarcodeResult result) {
    switch (result) {
    case BarcodeResult::Done:
        return "Barcode successfully read!";
    case BarcodeResult::NoBarcode:
        return "No barcode to read!";
    case BarcodeResult::NoAnswer:
    case BarcodeResult::Refused:
        break;
    }
    return "Barcode reader failure";
}

// Writes value only when it returns Done. A null pointer or a parameter without a rule is refused
// before anything goes to the scanner.
BarcodeResult TDPrinter::BarcodeGetParam(std::uint16_t parameter, std::uint8_t* value) {
    const ScannerParameterRule* rule = FindParameterRule(parameter);
    if (!value || !rule)
        return Note(StepFailure::NotOffered), BarcodeResult::Refused;
    std::uint8_t reported = 0;
    if (!QueryScannerParameter(parameter, reported))
        return BarcodeResult::NoAnswer;
    *value = KeptValue(*rule, reported);
    return BarcodeResult::Done;
}

bool TDPrinter::QueryScannerParameter(std::uint16_t parameter, std::uint8_t& value) {
    const std::string digits = std::to_string(parameter);
    std::string query{static_cast<char>(ESC), static_cast<char>(ScannerParameterCode)};
    query += digits;
    // Appended as a character, the NUL counts in size() and is sent: parameter 136 makes six
    // bytes, ESC q 1 3 6 NUL.
    query += '\0';
    // Each attempt sends the whole query again, whether the send failed, no reply came or the
    // reply did not fit the parameter. The value is written only by the attempt that succeeds.
    for (int attempt = 0; attempt < ScannerQueryAttempts; ++attempt) {
        if (!Ask(reinterpret_cast<const std::uint8_t*>(query.data()), query.size()))
            continue;
        std::array<std::uint8_t, ScannerParameterReplyMax> reply{};
        const std::optional<std::size_t> got = ReceiveReply(reply.data(), reply.size());
        if (!got)
            continue;
        if (ParseParameterReply(ReplyText(reply.data(), *got), parameter, value))
            return true;
        Note(StepFailure::Unusable);
    }
    return false;
}

// The scanner answers once the operator has scanned, or after its own time. Nothing once
// cancelled.
std::optional<std::size_t> TDPrinter::ReceiveScan() {
    const std::size_t received = ReceiveOperatorReply(ScanReplyMax, NowMs() + ScanTimeoutMs,
                                                      ScanCancelSliceMs, [this] { return CancelAsked(); });
    // Asked again after the wait, so a scan that arrives together with a cancel is dropped.
    if (CancelAsked())
        return Note(StepFailure::Cancelled), std::nullopt;
    return received;
}

// The type and data are changed only on the path that returns Done; on every earlier return the
// caller's values stand.
BarcodeResult TDPrinter::BarcodeRead(std::uint16_t& type, std::string& data) {
    std::uint8_t unused = 0;
    // Only whether an answer comes matters, so the value is dropped. Without one the operator is
    // not left waiting out the scan's ten seconds.
    LastResult = BarcodeGetParam(ScannerPresenceParameter, &unused);
    if (LastResult != BarcodeResult::Done)
        return LastResult;
    std::fill_n(workBuffer_.begin(), ScanReplyMax, 0x00);
    // A scanner asked to scan waits for the operator: not once the operator has had enough.
    if (CancelAsked())
        return Note(StepFailure::Cancelled), BarcodeResult::NoAnswer;
    if (!Ask(ScanCommand))
        return BarcodeResult::NoAnswer;
    const std::optional<std::size_t> received = ReceiveScan();
    if (!received)
        return BarcodeResult::NoAnswer;
    const std::size_t got = *received;
    if (got == 0 || workBuffer_[0] == 0x00)
        return Note(StepFailure::Unanswered), BarcodeResult::NoAnswer;
    // Fewer bytes than the buffer holds and no NUL among them means the reply broke off. This has
    // to come before the "0" test below, which can then rely on the NUL having arrived.
    if (got < ScanReplyMax && std::memchr(workBuffer_.data(), 0x00, got) == nullptr)
        return Note(StepFailure::CutShort), BarcodeResult::NoAnswer;
    // With the NUL known to be there, this matches just "0" and its NUL, two bytes. A longer reply
    // that starts with 0 goes on to be parsed.
    if (got < 3 && workBuffer_[0] == '0')
        return Note(StepFailure::NothingThere), BarcodeResult::NoBarcode;
    // "type data": a reply that filled the buffer without its NUL ends where the buffer does.
    const std::string_view reply = ReplyText(workBuffer_.data(), got);
    const std::size_t separator = std::min(reply.find(' '), reply.size());
    type = 0;
    // The result is not checked because type is already 0 and a failed parse leaves it so. Three
    // digits reach 999 at most, which fits. "3 AB 12" gives type 3 and the data "AB 12", since
    // only the first space separates.
    ParseDecimal(reply.substr(0, std::min(separator, ScanTypeDigits)), type);
    data = separator < reply.size() ? std::string(reply.substr(separator + 1)) : std::string();
    return BarcodeResult::Done;
}

// A code the table lacks, such as 13, gives an empty name.
std::string_view TDPrinter::BarcodeTypeName(std::uint8_t code) {
    const auto* entry = std::find_if(SymbologyNames.begin(), SymbologyNames.end(),
                                     [code](const SymbologyName& row) { return row.code == code; });
    return entry == SymbologyNames.end() ? std::string_view() : entry->name;
}

// --- Printing --------------------------------------------------------------------------------

void TDPrinter::BarcodeSetWidth(std::uint16_t n) {
    // A value out of range is ignored without a report, and the next print uses the width set
    // before.
    if (n >= BarcodeWidthMin && n <= BarcodeWidthMax)
        State.BarcodeWidth = n;
}

void TDPrinter::BarcodeSetHeight(std::uint16_t n) {
    if (n <= BarcodeHeightMax)
        State.BarcodeHeight = n;
}

void TDPrinter::BarcodeSetHriPosition(std::uint16_t n) {
    if (n <= BarcodeHriPositionMax)
        State.BarcodeHriPosition = n;
}

// It reports through LastResult, which it sets itself: a scanner query of an earlier operation
// says nothing about this print.
bool TDPrinter::BarcodePrint(std::uint8_t typeIndex, std::string_view data) {
    LastResult = BarcodeResult::Refused;
    if (data.empty() || typeIndex >= BarcodeGsKTypes || !Traits().barcodePrint.OpensAt(firmwareVersion_))
        return Note(StepFailure::NotOffered);
    // From here the payload is what counts, not data: 254 characters of CODE 128 without a code
    // set grow to 256 with "{B" and exceed the one-byte length.
    const std::string payload = BarcodeCommandData(typeIndex, data);
    const bool longLength = typeIndex == Pdf417Index;
    if (payload.size() > (longLength ? BarcodeLongDataMax : BarcodeShortDataMax))
        return Note(StepFailure::NotOffered);
    // The printer would take the command and print nothing, so nothing goes.
    if (!longLength && !PrintsOnHead(typeIndex, payload))
        return Note(StepFailure::NotOffered);

    const auto low = [](std::size_t value) { return static_cast<std::uint8_t>(value & 0xFF); };
    std::array<std::uint8_t, BarcodeHeaderMax> header{
        ESC, 'a', low(State.BarcodeAlignment),
        GS,  'w', low(State.BarcodeWidth),
        GS,  'H', low(State.BarcodeHriPosition),
        GS,  'h', low(State.BarcodeHeight),
        GS,  'k', static_cast<std::uint8_t>(BarcodeTypeBase + typeIndex)};
    // Four settings of three bytes and GS k with its type make 15. One length byte follows, or
    // three for PDF-417, which fills the header's 18: 300 bytes of data go as 0x00, 0x2C, 0x01.
    std::size_t headerLength = 15;
    if (longLength)
        header[headerLength++] = 0x00;
    header[headerLength++] = low(payload.size());
    if (longLength)
        header[headerLength++] = low(payload.size() >> 8);
    // The data goes only behind a header the printer took; alone it would print as text. A header
    // without its data, when a stop of the port came between them, leaves the printer waiting.
    const bool headerTaken = Send(header.data(), headerLength);
    const bool taken =
        headerTaken && Send(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    if (headerTaken && !taken && link_.Port().Stopped())
        link_.SetFailure(StepFailure::LeftWaiting);
    LastResult = taken ? BarcodeResult::Done : BarcodeResult::NoAnswer;
    return LastResult == BarcodeResult::Done;
}

// Measures with the width set for this print, not PrintedModuleWidth. An EAN-13 has 95 modules: at
// width 4 that is 380 dots, which fits a head of 384. Data that breaks the type's rules has no
// symbol and fails as well.
bool TDPrinter::PrintsOnHead(std::uint8_t typeIndex, std::string_view payload) const {
    const BarcodeCheck check =
        CheckBarcodeCommand(static_cast<std::uint8_t>(BarcodeTypeBase + typeIndex), payload);
    return check.symbol &&
           check.symbol->modules * State.BarcodeWidth <= HeadLimitsFor(PrinterName()).widthDots;
}

bool TDPrinter::BarcodePrintPdf417(std::uint8_t sizeIndex, std::string_view data) {
    if (sizeIndex >= Pdf417SizeCount)
        return Note(StepFailure::NotOffered);
    std::array<std::uint8_t, Pdf417Prefix.size() + 1> prefix{};
    std::copy(Pdf417Prefix.begin(), Pdf417Prefix.end(), prefix.begin());
    prefix.back() = sizeIndex;
    return SendTwoDimensional(prefix.data(), prefix.size(), data);
}

bool TDPrinter::BarcodePrintQr(std::uint8_t sizeIndex, std::string_view data) {
    if (sizeIndex >= QrSizeCount)
        return Note(StepFailure::NotOffered);
    const std::array<std::uint8_t, QrPrefix.size() + 2> prefix{QrPrefix[0], QrPrefix[1], QrPrefix[2],
                                                               sizeIndex, QrModel};
    return SendTwoDimensional(prefix.data(), prefix.size(), data);
}

// The prefix, the data length (low byte first) and the data, in one send of at most 100 bytes.
bool TDPrinter::SendTwoDimensional(const std::uint8_t* prefix, std::size_t prefixLength,
                                   std::string_view data) {
    std::array<std::uint8_t, TwoDimensionalCommandMax> command{};
    // The two length bytes count too. PDF-417's prefix of 7 leaves 91 bytes for data and QR's of 5
    // leaves 93, the longest values in BarcodeRules; a change to a prefix or to the maximum must
    // be matched there. The test below also keeps the copies inside the array.
    const std::size_t length = prefixLength + 2 + data.size();
    if (length > command.size())
        return Note(StepFailure::NotOffered);
    std::copy_n(prefix, prefixLength, command.begin());
    command[prefixLength] = static_cast<std::uint8_t>(data.size() & 0xFF);
    command[prefixLength + 1] = static_cast<std::uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), command.begin() + static_cast<std::ptrdiff_t>(prefixLength + 2));
    return Send(command.data(), length);
}

} // namespace quillset
