// Readers of the KVD settings blocks.
#include "driver/SettingsBlocks.h"

#include "driver/InformationTables.h"
#include "link/WholeNumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace quillset {

namespace {

// There is always at least one field: an empty text gives one empty field, and "a,,b" gives three
// with an empty one in the middle. The fields are views into the caller's text, which must live as
// long as they are used.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return fields;
        text.remove_prefix(comma + 1);
    }
}

// A field that is missing, is not a whole number or is negative gives -1, so -1 means unknown and
// 0 remains a real value.
int DecimalOrMinusOne(const std::vector<std::string_view>& fields, std::size_t index) {
    if (index >= fields.size())
        return -1;
    const std::optional<int> value = WholeNumber<int>(fields[index]);
    return value && *value >= 0 ? *value : -1;
}

// The length must match exactly, so a shortened or overlong value is refused rather than read as
// another number.
std::optional<unsigned> HexValue(std::string_view hex, std::size_t digits) {
    unsigned value = 0;
    if (hex.size() != digits)
        return std::nullopt;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // from_chars stops at the first character that is no hex digit without calling it an error, so
    // "12G4" would pass as 0x12 if the end were not compared.
    if (error != std::errc() || end != hex.data() + hex.size())
        return std::nullopt;
    return value;
}

// Only the first character counts: "B" in base 16 gives 11 and "3x" in base 10 gives 3. An empty
// value or a character that is no digit of the base gives 0.
int DigitValue(std::string_view value, int base) {
    if (value.empty())
        return 0;
    int digit = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + 1, digit, base);
    return error == std::errc() ? digit : 0;
}

using Fields = std::map<std::uint8_t, std::string>;

// An empty optional means that the block does not have the field; a field without a value gives an
// empty string.
std::optional<std::string> Text(const Fields& fields, std::uint8_t id) {
    const auto found = fields.find(id);
    if (found == fields.end())
        return std::nullopt;
    return found->second;
}

// The decoder runs only for a field that is there, so a missing field stays apart from one whose
// value could not be decoded. The text is a local copy, so a decoder must return a value of its
// own and not a view into it.
template <typename Decode>
auto Decoded(const Fields& fields, std::uint8_t id, Decode decode) -> std::optional<decltype(decode(""))> {
    const std::optional<std::string> text = Text(fields, id);
    if (!text)
        return std::nullopt;
    return decode(*text);
}

// --- What each field allows ------------------------------------------------------------------

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Space to tilde. Bytes from 0x80 on fail whether char is signed or not: as negative numbers they
// are below 0x20, otherwise they are above 0x7F.
bool IsPlain(char c) {
    return c >= 0x20 && c < 0x7F;
}

enum class Allows { Address, Port, OneCharacter, OneDigit, OneHexDigit, Plain, Text };

// An empty value is allowed for every kind, since all_of is true for no characters. Addresses and
// ports are complete or empty: "C0A80001" passes as an address, "C0A8" does not.
bool ValueAllowed(Allows allows, std::string_view value) {
    const auto all = [&](bool (*test)(char)) { return std::all_of(value.begin(), value.end(), test); };
    switch (allows) {
    case Allows::Address:
        return value.empty() || (value.size() == 8 && all(IsHexDigit));
    case Allows::Port:
        return value.empty() || (value.size() == 4 && all(IsHexDigit));
    case Allows::OneCharacter:
        return value.size() <= 1 && all(IsPlain);
    case Allows::OneDigit:
        return value.size() <= 1 && all(IsDecimalDigit);
    case Allows::OneHexDigit:
        return value.size() <= 1 && all(IsHexDigit);
    case Allows::Plain:
        return all(IsPlain);
    case Allows::Text:
        break;
    }
    // The printer's code page gives the bytes from 0x80 their characters; DEL is none.
    return all([](char c) { return static_cast<std::uint8_t>(c) >= 0x20 && c != 0x7F; });
}

// The fields of a block by identifier; an identifier the block does not have allows nothing.
using FieldRules = std::map<std::uint8_t, Allows>;

// The tables are static, so they are built once and the returned reference stays valid. A digit
// without a table gets the empty one, under which every identifier is refused.
const FieldRules& RulesOf(char digit) {
    static const FieldRules lan{{LanAddress, Allows::Address},
                                {LanMask, Allows::Address},
                                {LanGateway, Allows::Address},
                                {LanPort, Allows::Port},
                                {LanMac, Allows::Plain}};
    static const FieldRules bluetooth{
        {BluetoothSavePairing, Allows::Plain}, {BluetoothKey, Allows::Text}, {BluetoothName, Allows::Text}};
    static const FieldRules wifi{{WifiAddress, Allows::Address},
                                 {WifiMask, Allows::Address},
                                 {WifiDhcp, Allows::OneCharacter},
                                 {WifiPort, Allows::Port},
                                 {WifiMode, Allows::OneDigit},
                                 {WifiChannel, Allows::OneHexDigit},
                                 {WifiSsid, Allows::Text},
                                 {WifiSecurityOn, Allows::OneDigit},
                                 {WifiSecurityType, Allows::OneDigit},
                                 {WifiKeyIndex, Allows::OneDigit},
                                 {WifiPassword, Allows::Text}};
    static const FieldRules none;
    return digit == LanBlock ? lan : digit == BluetoothBlock ? bluetooth : digit == WifiBlock ? wifi : none;
}

// Every byte below 0x20 is an identifier the block has, and the printable bytes behind it up to
// the next one are a value its field allows. Nothing comes before the first identifier.
bool FieldsWellFormed(std::string_view block, const FieldRules& rules) {
    // This needs checking only once: each round below takes a whole value up to the next
    // identifier, so every later round starts on an identifier.
    if (!block.empty() && static_cast<std::uint8_t>(block.front()) >= FieldIdentifierEnd)
        return false;
    while (!block.empty()) {
        // The rule is looked up before the identifier is cut off. Two identifiers in a row leave
        // an empty value between them, which is allowed, and so is a repeated identifier.
        const auto rule = rules.find(static_cast<std::uint8_t>(block.front()));
        block.remove_prefix(1);
        const auto next = std::find_if(block.begin(), block.end(), [](char c) {
            return static_cast<std::uint8_t>(c) < FieldIdentifierEnd;
        });
        const std::string_view value = block.substr(0, static_cast<std::size_t>(next - block.begin()));
        if (rule == rules.end() || !ValueAllowed(rule->second, value))
            return false;
        block.remove_prefix(value.size());
    }
    return true;
}

bool GeneralWellFormed(std::string_view block, std::string_view printerName) {
    if (!ValueAllowed(Allows::Plain, block))
        return false;
    std::vector<std::string_view> fields = SplitAtCommas(block);
    // Printers with this text in their name leave out the first field. An empty one put in its
    // place moves the others to their usual positions: "1,2" becomes "", "1", "2", with "1" at
    // index 1. ParseGeneralBlock does the same, and the two must stay alike.
    if (printerName.find(GeneralBlockWithoutField0) != std::string_view::npos)
        fields.insert(fields.begin(), std::string_view());
    // Only the fields from the country to the auto-off time must be digits. A block that ends
    // earlier passes, and so does an empty field.
    for (std::size_t i = GeneralCountry; i <= GeneralAutoOff && i < fields.size(); ++i)
        if (!std::all_of(fields[i].begin(), fields[i].end(), IsDecimalDigit))
            return false;
    return true;
}

} // namespace

bool SettingsBlockWellFormed(char digit, std::string_view block, std::string_view printerName) {
    if (digit == GeneralBlock)
        return GeneralWellFormed(block, printerName);
    // A block of another digit has no format this program knows.
    if (digit != LanBlock && digit != BluetoothBlock && digit != WifiBlock)
        return true;
    return FieldsWellFormed(block, RulesOf(digit));
}

// Nothing is refused here: a field that is missing or unreadable becomes -1 and the others are
// still read. SettingsBlockWellFormed is the strict check.
GeneralBlockFields ParseGeneralBlock(std::string_view block, std::string_view printerName) {
    std::vector<std::string_view> fields = SplitAtCommas(block);
    if (printerName.find(GeneralBlockWithoutField0) != std::string_view::npos)
        fields.insert(fields.begin(), std::string_view());
    GeneralBlockFields general;
    general.country = DecimalOrMinusOne(fields, GeneralCountry);
    general.codePage = DecimalOrMinusOne(fields, GeneralCodePage);
    general.density = DecimalOrMinusOne(fields, GeneralDensity);
    general.printSpeed = DecimalOrMinusOne(fields, GeneralPrintSpeed);
    general.autoOffMinutes = DecimalOrMinusOne(fields, GeneralAutoOff);
    return general;
}

// The walk goes on from the byte behind each identifier, so a byte from 0x0A to 0x1F inside a
// value starts a field of its own; the WiFi block relies on it for its identifiers 10 and 11.
Fields ScanBlockFields(std::string_view block) {
    Fields fields;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const auto id = static_cast<std::uint8_t>(block[i]);
        // A zero byte starts no field, though it does end the value before it. Printable bytes are
        // passed over here, as they were already taken with their field.
        if (id == 0 || id >= FieldIdentifierEnd)
            continue;
        std::size_t end = i + 1;
        // A value ends only at a byte below FieldValueEnd, so it can hold a later field as well.
        // The bytes 03 'A' 0B 'B' give field 3 the value 'A' 0B 'B' and field 11 the value 'B'.
        while (end < block.size() && static_cast<std::uint8_t>(block[end]) >= FieldValueEnd)
            ++end;
        // If an identifier comes twice, the later value replaces the earlier one.
        fields.insert_or_assign(id, std::string(block.substr(i + 1, end - i - 1)));
    }
    return fields;
}

std::string AddressFromHex(std::string_view hex) {
    constexpr std::size_t HexDigitsPerAddress = 8;
    const std::optional<unsigned> value = HexValue(hex, HexDigitsPerAddress);
    if (!value)
        return {};
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty())
            text += '.';
        text += std::to_string((*value >> shift) & 0xFF);
    }
    return text;
}

// "238C" gives "9100", and "0050" gives "80" without the leading zeros. Anything but four hex
// digits gives an empty string.
std::string PortFromHex(std::string_view hex) {
    constexpr std::size_t HexDigitsPerPort = 4;
    const std::optional<unsigned> value = HexValue(hex, HexDigitsPerPort);
    return value ? std::to_string(*value) : std::string();
}

// A field that the block lacks stays an empty optional, while an address or port that cannot be
// decoded is there as an empty string. The MAC is passed on as it was sent.
LanBlockFields ParseLanBlock(std::string_view block) {
    const Fields fields = ScanBlockFields(block);
    LanBlockFields lan;
    lan.address = Decoded(fields, LanAddress, AddressFromHex);
    lan.mask = Decoded(fields, LanMask, AddressFromHex);
    lan.gateway = Decoded(fields, LanGateway, AddressFromHex);
    lan.port = Decoded(fields, LanPort, PortFromHex);
    lan.mac = Text(fields, LanMac);
    return lan;
}

// The fields are found by position and not through ScanBlockFields. Each identifier byte becomes a
// comma, so 01 '1' 02 'k' turns into ",1,k": the empty field ahead of the first comma is index 0,
// "1" is index 1 and "k" is index 2. This needs the identifiers to come in order without gaps.
BluetoothBlockFields ParseBluetoothBlock(std::string_view block) {
    std::string text(block);
    for (char& c : text)
        if (static_cast<std::uint8_t>(c) < FieldValueEnd)
            c = ',';
    const std::vector<std::string_view> fields = SplitAtCommas(text);
    // A position past the last field gives an empty string. The copy is needed because the fields
    // are views into the local text.
    const auto field = [&](std::size_t index) {
        return index < fields.size() ? std::string(fields[index]) : std::string();
    };
    BluetoothBlockFields bluetooth;
    bluetooth.savePairing = field(BluetoothSavePairing).starts_with('1');
    bluetooth.key = field(BluetoothKey);
    bluetooth.name = field(BluetoothName);
    return bluetooth;
}

WifiBlockFields ParseWifiBlock(std::string_view block) {
    const Fields fields = ScanBlockFields(block);
    const auto decimalDigit = [](std::string_view value) { return DigitValue(value, 10); };
    WifiBlockFields wifi;
    wifi.address = Decoded(fields, WifiAddress, AddressFromHex);
    wifi.mask = Decoded(fields, WifiMask, AddressFromHex);
    wifi.dhcp = Decoded(fields, WifiDhcp, [](std::string_view value) { return value.starts_with('D'); });
    wifi.port = Decoded(fields, WifiPort, PortFromHex);
    wifi.mode = Decoded(fields, WifiMode, [](std::string_view value) {
        // The lowest bit of the character is the mode: '0' is 0x30 and gives 0, '1' is 0x31 and
        // gives 1. An empty value counts as 0.
        return value.empty() ? 0 : static_cast<int>(static_cast<std::uint8_t>(value[0]) & 1u);
    });
    // The channel is one hex digit, so "B" is channel 11; the security type and key index are
    // decimal digits.
    wifi.channel = Decoded(fields, WifiChannel, [](std::string_view value) { return DigitValue(value, 16); });
    wifi.ssid = Text(fields, WifiSsid);
    wifi.security = Decoded(fields, WifiSecurityType, decimalDigit);
    wifi.keyIndex = Decoded(fields, WifiKeyIndex, decimalDigit);
    wifi.password = Text(fields, WifiPassword);
    return wifi;
}

} // namespace quillset
