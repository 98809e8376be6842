// Reading the printer's information (battery, temperature, serial numbers, clock, registers,
// settings blocks, link status) and changing and storing its settings.
#include "driver/InformationTables.h"
#include "driver/PrinterText.h"
#include "driver/SettingsBlocks.h"
#include "driver/TDPrinter.h"
#include "link/WholeNumber.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quillset {

namespace {

// A reply's text up to its NUL or to the last byte that arrived, never further.
std::string_view ReplyText(const std::uint8_t* bytes, int count) {
    // The count comes straight from a receive call and may be zero or negative. Cast to an
    // unsigned size, a negative one would become a huge length for the scan below.
    if (count <= 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(bytes);
    // The view points into the caller's buffer, so that buffer must outlive it. Callers that keep
    // the text assign it to a string.
    return {text, ::strnlen(text, static_cast<std::size_t>(count))};
}

// The printer's numbers carry no sign.
std::optional<int> Decimal(std::string_view text) {
    if (text.starts_with('-'))
        return std::nullopt;
    return WholeNumber<int>(text);
}

// "echo value": the register the printer answers for, a blank, its value.
std::optional<int> RegisterValue(std::string_view reply, int number) {
    // The echo is checked so that an answer for another register is not taken for this one. An
    // echo that is no number fails too, since an empty optional never equals an int. For register
    // 12, "12 345" yields 345 and "13 345" yields nothing.
    const std::size_t blank = reply.find(' ');
    if (blank == std::string_view::npos || Decimal(reply.substr(0, blank)) != number)
        return std::nullopt;
    const std::string_view rest = reply.substr(blank + 1);
    // The value ends at the next blank, so text after it is ignored. Without a second blank, find
    // gives npos and substr takes the whole rest.
    return Decimal(rest.substr(0, rest.find(' ')));
}

// A serial number is plain characters: any other byte came from the line, not the printer.
bool PlainText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Two digits a field, one blank between fields, the NUL behind the last where it came.
bool ClockWellFormed(std::string_view reply) {
    for (std::size_t at = 2; at + 1 < ClockTextSize; at += ClockFieldStride)
        if (reply[at] != ' ')
            return false;
    return reply.size() <= ClockTextSize || reply[ClockTextSize] == '\0';
}

// Reads two digits at a fixed stride for each field and gives up at the first that is not a plain
// number. The text must reach past the start of the last field, because substr throws on a start
// beyond the end; ReadClock passes exactly ClockTextSize characters.
std::optional<TDPrinter::ClockTime> ParseClock(std::string_view text) {
    std::array<int, ClockFieldCount> fields{};
    for (std::size_t i = 0; i < ClockFieldCount; ++i) {
        const std::optional<int> field = Decimal(text.substr(i * ClockFieldStride, 2));
        if (!field)
            return std::nullopt;
        fields[i] = *field;
    }
    // The values are placed by position, so the reply's field order and the member order of
    // ClockTime must agree. The year travels as an offset from ClockBaseYear.
    return TDPrinter::ClockTime{
        ClockBaseYear + fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

// The blocks that carry a secret: the Bluetooth pairing key, the WiFi password.
std::optional<std::uint8_t> SecretFieldOf(char block) {
    if (block == BluetoothBlock)
        return BluetoothKey;
    if (block == WifiBlock)
        return WifiPassword;
    return std::nullopt;
}

bool InRange(int value, int first, int last) {
    return value >= first && value <= last;
}

// Appends no terminator. A command that needs a closing NUL has it added by the caller, as
// RegisterCommand and SetClock do.
std::vector<std::uint8_t> Prefixed(const std::array<std::uint8_t, 2>& prefix, std::string_view text) {
    std::vector<std::uint8_t> command(prefix.begin(), prefix.end());
    command.insert(command.end(), text.begin(), text.end());
    return command;
}

// GS ) and its decimal text, closed by the NUL that the printer waits for.
std::vector<std::uint8_t> RegisterCommand(std::string_view text) {
    std::vector<std::uint8_t> command = Prefixed(RegisterPrefix, text);
    command.push_back(0x00);
    return command;
}

} // namespace

bool TDPrinter::ClockOffered() const {
    return Traits().clock.OpensAt(firmwareVersion_);
}

bool TDPrinter::RegisterOffered(int number) const {
    if (!Traits().registers.OpensAt(firmwareVersion_) || number < 0)
        return false;
    if (number == RegisterScanner)
        return firmwareVersion_ >= RT37ScannerFirmware;
    if (number >= RegisterAutoOffHigh && number <= RegisterUsbAutoOffLow)
        return firmwareVersion_ >= RT37AutoOffFirmware;
    return true;
}

bool TDPrinter::SettingsBlockOffered(char digit) const {
    switch (digit) {
    case GeneralBlock:
        return Traits().generalBlock.OpensAt(firmwareVersion_);
    case BluetoothBlock:
        return Traits().bluetoothBlock.OpensAt(firmwareVersion_);
    case WifiBlock:
        return Traits().wifiBlock.OpensAt(firmwareVersion_);
    default:
        return digit >= '0' && digit <= '9';
    }
}

bool TDPrinter::BluetoothNameOffered() const {
    return Traits().bluetoothBlock.OpensAt(firmwareVersion_);
}

// Returns 0 when the reading fails, so a caller that must tell a failure from a reading uses the
// overload with the reference.
std::uint8_t TDPrinter::ReadVoltage() {
    std::uint8_t voltage = 0;
    ReadVoltage(voltage);
    return voltage;
}

std::uint8_t TDPrinter::ReadTemperature() {
    std::uint8_t celsius = 0;
    ReadTemperature(celsius);
    return celsius;
}

int TDPrinter::ReceiveBatteryReply(std::uint8_t* reply, std::size_t size) {
    if (!connected_)
        return Note(StepFailure::NotOffered), 0;
    if (!Ask(ReadBatteryCommand))
        return 0;
    const int got = Receive(reply, size);
    if (got <= 0)
        Note(StepFailure::Unanswered);
    link_.Traffic().NameReply([&] {
        std::string meaning = "voltage " + std::to_string(reply[0] - ReadingOffset);
        if (got >= 2)
            meaning += ", temperature " + std::to_string(reply[1] - ReadingOffset);
        return meaning;
    });
    return got;
}

bool TDPrinter::ReadVoltage(std::uint8_t& voltage) {
    if (!connected_)
        return Note(StepFailure::NotOffered);
    std::array<std::uint8_t, BatteryReplySize> reply{};
    // The voltage is the first byte, so a reply of one byte is enough here, though not for the
    // temperature. On failure the caller's variable keeps its old value.
    const bool read = ReceiveBatteryReply(reply.data(), reply.size()) >= 1;
    if (read)
        voltage = static_cast<std::uint8_t>(reply[0] - ReadingOffset);
    // The printer needs a moment after measuring before it takes the next command.
    SleepMs(TimeBase / 10);
    return read;
}

bool TDPrinter::ReadTemperature(std::uint8_t& celsius) {
    std::array<std::uint8_t, BatteryReplySize> reply{};
    const int got = ReceiveBatteryReply(reply.data(), reply.size());
    // The temperature is the second byte: a one-byte reply carries none.
    if (got < 2)
        return got == 1 ? Note(StepFailure::CutShort) : false;
    celsius = static_cast<std::uint8_t>(reply[1] - ReadingOffset);
    return true;
}

bool TDPrinter::ReadShortSerial(std::string& serial) {
    if (!connected_ || !Traits().shortSerial.OpensAt(firmwareVersion_))
        return Note(StepFailure::NotOffered);
    std::array<std::uint8_t, ShortSerialSize> reply{};
    if (!Ask(ReadShortSerialCommand))
        return false;
    const int got = Receive(reply.data(), reply.size());
    if (!Received(got, reply.size()))
        return false;
    const std::string_view text = ReplyText(reply.data(), got);
    if (!PlainText(text)) {
        link_.Traffic().NameUnplacedReply([] { return std::string("short serial number: damaged"); });
        return Note(StepFailure::Damaged);
    }
    serial = text;
    link_.Traffic().NameReply([&] { return "short serial number " + serial; });
    return true;
}

bool TDPrinter::ReadSerial(std::string& serial) {
    if (!connected_ || !Traits().serial.OpensAt(firmwareVersion_))
        return Note(StepFailure::NotOffered);
    std::array<std::uint8_t, SerialReplyMax> reply{};
    if (!Ask(ReadSerialCommand))
        return false;
    const std::optional<std::size_t> got = ReceiveReply(reply.data(), reply.size());
    if (!got)
        return false;
    const std::string_view text = ReplyText(reply.data(), static_cast<int>(*got)).substr(0, SerialChars);
    if (!PlainText(text)) {
        link_.Traffic().NameUnplacedReply([] { return std::string("serial number: damaged"); });
        return Note(StepFailure::Damaged);
    }
    serial = text;
    link_.Traffic().NameReply([&] { return "serial number " + serial; });
    return true;
}

bool TDPrinter::ReadClock(ClockTime& clock) {
    if (!connected_ || !ClockOffered())
        return Note(StepFailure::NotOffered);
    std::array<std::uint8_t, ClockReplySize> reply{};
    if (!Ask(ReadClockCommand))
        return false;
    const int got = Receive(reply.data(), reply.size());
    // Every field must have arrived; an unset clock answers with zeros.
    if (got < static_cast<int>(ClockTextSize))
        return Note(got <= 0 ? StepFailure::Unanswered : StepFailure::CutShort);
    const std::string_view text(reinterpret_cast<const char*>(reply.data()), ClockTextSize);
    if (!ClockWellFormed({text.data(), static_cast<std::size_t>(got)})) {
        link_.Traffic().NameUnplacedReply([] { return std::string("clock: damaged"); });
        return Note(StepFailure::Damaged);
    }
    link_.Traffic().NameReply(
        [&] { return text == UnsetClockText ? std::string("clock not set") : "clock " + std::string(text); });
    if (text == UnsetClockText)
        return Note(StepFailure::NotSet);
    const std::optional<ClockTime> parsed = ParseClock(text);
    if (!parsed)
        return Note(StepFailure::Damaged);
    clock = *parsed;
    return true;
}

bool TDPrinter::SetClock(const ClockTime& clock) {
    // The year must not be negative, because its remainder by 100 would then be negative and spoil
    // the two-digit field. A value out of range is reported as NotOffered, just like a printer
    // without a clock, and nothing is sent.
    const bool valid = clock.year >= 0 && InRange(clock.month, 1, 12) && InRange(clock.day, 1, 31) &&
                       InRange(clock.weekday, 0, 6) && InRange(clock.hour, 0, 23) &&
                       InRange(clock.minute, 0, 59);
    if (!connected_ || !ClockOffered() || !valid)
        return Note(StepFailure::NotOffered);
    std::array<char, ClockTextSize> text{};
    // Weekday stands between day and hour, as in the reply. Year 2024, month 3, day 5, weekday 2,
    // 14:07 becomes "24 03 05 02 14 07"; the century is dropped.
    std::snprintf(text.data(), text.size(), "%02d %02d %02d %02d %02d %02d", clock.year % 100, clock.month,
                  clock.day, clock.weekday, clock.hour, clock.minute);
    // The second is not sent; the NUL that ends the text is.
    std::vector<std::uint8_t> command = Prefixed(SetClockPrefix, text.data());
    // Prefixed takes the array as a C string and stops before its NUL, so the terminator has to be
    // added again.
    command.push_back(0x00);
    return Send(command.data(), command.size());
}

int TDPrinter::ReadRegister(int number) {
    if (!connected_ || !RegisterOffered(number))
        return Note(StepFailure::NotOffered), -1;
    const std::vector<std::uint8_t> command = RegisterCommand(std::to_string(number));
    if (!Ask(command.data(), command.size()))
        return -1;
    std::array<std::uint8_t, RegisterReplyMax> reply{};
    const std::optional<std::size_t> got = ReceiveReply(reply.data(), reply.size());
    if (!got)
        return -1;
    const std::optional<int> value =
        *got < 2 ? std::nullopt : RegisterValue(ReplyText(reply.data(), static_cast<int>(*got)), number);
    link_.Traffic().NameReply([&] {
        return value ? "register " + std::to_string(number) + " = " + std::to_string(*value)
                     : "register " + std::to_string(number) + ": not a register reply";
    });
    if (!value)
        return Note(StepFailure::Unusable), -1;
    return *value;
}

bool TDPrinter::WriteRegister(int number, int value) {
    const bool readOnly =
        std::find(ReadOnlyRegisters.begin(), ReadOnlyRegisters.end(), number) != ReadOnlyRegisters.end();
    if (!connected_ || !RegisterOffered(number) || readOnly || value < 0)
        return Note(StepFailure::NotOffered);
    // The number and the value are joined by one blank, the form in which a read is answered:
    // register 5 with value 120 is sent as "5 120" and a NUL. No reply is awaited, so true means
    // no more than that the command was sent.
    const std::vector<std::uint8_t> command =
        RegisterCommand(std::to_string(number) + ' ' + std::to_string(value));
    return Send(command.data(), command.size());
}

bool TDPrinter::ReadSettingsBlock(char digit, std::string& block) {
    if (!connected_ || !SettingsBlockOffered(digit))
        return Note(StepFailure::NotOffered);
    // From the request on, what comes back may hold the secret, and so may a copy of it that a
    // repeating line sends behind it: the trace hides what it cannot place until the line is quiet.
    const std::optional<std::uint8_t> secret = SecretFieldOf(digit);
    link_.Traffic().HideReplyField(secret);
    const bool read = ReceiveSettingsBlock(digit, block);
    if (secret && link_.Traffic().On())
        DrainInput();
    link_.Traffic().HideReplyField(std::nullopt);
    return read;
}

bool TDPrinter::ReceiveSettingsBlock(char digit, std::string& block) {
    const std::array<std::uint8_t, 3> command{SettingsBlockPrefix[0], SettingsBlockPrefix[1],
                                              static_cast<std::uint8_t>(digit)};
    if (!Ask(command))
        return false;
    std::array<std::uint8_t, SettingsBlockMax> reply{};
    const std::optional<std::size_t> got = ReceiveReply(reply.data(), reply.size());
    if (!got)
        return false;
    // A block that fills the whole reply without its NUL ends after its last byte.
    const std::string_view text = ReplyText(reply.data(), static_cast<int>(*got));
    if (!SettingsBlockWellFormed(digit, text, PrinterName())) {
        link_.Traffic().NameUnplacedReply(
            [&] { return "settings block " + std::string(1, digit) + ": damaged"; });
        return Note(StepFailure::Damaged);
    }
    link_.Traffic().NameReply([&] { return "settings block " + std::string(1, digit); });
    block = text;
    return true;
}

bool TDPrinter::ReadLinkStatus(LinkStatusReply& status) {
    // Without the link protocol the request would be printed as text.
    if (!connected_ || !LinkProtocolOn())
        return Note(StepFailure::NotOffered);
    if (!WritePort(LinkStatusRequest.data(), LinkStatusRequest.size(), FrameTimeoutMs))
        return false;
    ChannelHeader header{};
    std::array<std::uint8_t, LinkStatusPayloadMax> payload{};
    const bool headerRead =
        ReadPort(header.data(), header.size(), FrameTimeoutMs) == static_cast<int>(header.size());
    const std::size_t length = HeaderLength(header);
    const bool accepted = headerRead && header[0] == Acknowledgement(ChannelPrinter) &&
                          (header[1] & LinkStatusRefused) == 0 && length >= LinkStatusPayloadFields &&
                          length <= LinkStatusPayloadMax;
    if (!accepted || ReadPort(payload.data(), length, FrameTimeoutMs) != static_cast<int>(length)) {
        // What came behind a reply that cannot be used is dropped, so that the next exchange
        // starts on a frame boundary.
        DrainInput();
        return Note(headerRead ? StepFailure::Unusable : StepFailure::Unanswered);
    }
    status.word = static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
    status.status = payload[2];
    status.extra = {payload[3], payload[4]};
    return true;
}

int TDPrinter::ReadInfo(int selector) {
    if (selector < 0 || selector > InfoReserved9)
        return InfoUnknown;
    if (selector >= InfoVoltage && selector <= InfoFirmware && !connected_)
        return InfoNotConnected;
    switch (selector) {
    case InfoConnected:
        return connected_ ? 1 : 0;
    case InfoVoltage:
        return ReadVoltage();
    case InfoBatteryPercent: {
        // Callers of this selector get the reading itself where no table tells a charge; the
        // front ends show the charge with BatteryText, which never passes a voltage off as one.
        const std::uint8_t voltage = ReadVoltage();
        const BatteryCharge charge = ChargeOf(PrinterFamily(), voltage);
        return charge.kind == BatteryCharge::Kind::Percent ? charge.percent : voltage;
    }
    case InfoCelsius:
        return ReadTemperature();
    case InfoFahrenheit:
        return Fahrenheit(ReadTemperature());
    case InfoLinkStatus: {
        LinkStatusReply status;
        if (!Traits().readsLinkStatus || !ReadLinkStatus(status))
            return InfoUnknown;
        return (status.status & LinkStatusBit2) == 0 ? 1 : 0;
    }
    case InfoFirmware:
        return firmwareVersion_;
    case InfoFamily:
        return FamilyNumber(PrinterFamily());
    default:
        return 0;
    }
}

bool TDPrinter::SetDensity(std::uint8_t index) {
    if (!connected_ || index >= RT37DensityNames.size())
        return Note(StepFailure::NotOffered);
    if (index == State.Intensity)
        return true;
    State.Intensity = index;
    const std::array<std::uint8_t, 3> command{ESC, DensityCode, index};
    return Send(command);
}

bool TDPrinter::SetLineSpacing(unsigned dots) {
    State.LineSpacing =
        static_cast<std::uint16_t>(std::clamp<unsigned>(dots, MinLineSpacing, MaxLineSpacing));
    const std::array<std::uint8_t, 3> command{ESC, LineSpacingCode,
                                              static_cast<std::uint8_t>(State.LineSpacing)};
    return Send(command);
}

bool TDPrinter::SetUserText(std::string_view text) {
    if (!connected_ || text.size() > UserTextMax)
        return Note(StepFailure::NotOffered);
    std::vector<std::uint8_t> command(UserTextPrefix.begin(), UserTextPrefix.end());
    // The text is sent with its length in front and no terminator: "ABC" follows the prefix as 3,
    // 'A', 'B', 'C'. UserTextMax must therefore fit in one byte.
    command.push_back(static_cast<std::uint8_t>(text.size()));
    command.insert(command.end(), text.begin(), text.end());
    return Send(command.data(), command.size());
}

bool TDPrinter::PrintLine(std::string_view text) {
    if (!connected_)
        return Note(StepFailure::NotOffered);
    const std::array<std::uint8_t, 3> alignment{ESC, AlignmentCode, State.Alignment};
    bool sent = Send(alignment);
    // An empty frame is not data to the printer: an empty line is only its line end.
    if (!text.empty())
        sent = Send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) && sent;
    return Send(CrLf) && sent;
}

// It reports through LastResult, as the barcode print does, so it sets it itself: a scanner
// query of an earlier operation says nothing about this print.
bool TDPrinter::PrintSelfTest(bool longTest) {
    if (!connected_)
        return Note(StepFailure::NotOffered);
    // Done means that the command was sent, not that the page was printed, since no reply is read
    // here.
    LastResult = Send(longTest ? LongSelfTestCommand : ShortSelfTestCommand) ? BarcodeResult::Done
                                                                             : BarcodeResult::NoAnswer;
    return LastResult == BarcodeResult::Done;
}

} // namespace quillset
