// Byte builders of the settings, speed, Bluetooth, WiFi and LAN commands.
#include "driver/SettingsCommands.h"

#include "driver/InformationTables.h"
#include "driver/TDPrinter.h"
#include "link/WholeNumber.h"

#include <algorithm>

namespace quillset {

namespace {

// Builds the byte sequences of the settings commands and the text forms they need, without sending
// anything. User input is checked first: addresses are split and parsed, numbers are held against
// a range and texts against a length and a lowest byte, and a refusal comes back as nullopt. The
// network commands then share one shape, ESC and a prefix, fields of an identifier byte and a
// value, and a closing NUL. Commands that carry a key or password also report where it lies in the
// bytes, so that position must match the layout exactly.
constexpr std::string_view HexDigits = "0123456789ABCDEF";
constexpr std::size_t AddressFieldCount = 4;

bool IsBlank(unsigned char c) {
    return c >= 1 && c <= ' ';
}

// The splitting of the address edits: dots delimit, blanks around the fields separate them as
// well, and a dot at the very end adds an empty field. An unfilled mask "   .   .   .   "
// therefore gives three empty fields.
std::vector<std::string_view> SplitAddressFields(std::string_view text) {
    // Cutting at the first NUL leaves only blanks and bytes above a blank, so each pass of the
    // main loop consumes at least one byte and the loop ends.
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> fields;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    while (p < text.size() && IsBlank(at(p)))
        ++p;
    while (p < text.size()) {
        const std::size_t start = p;
        while (p < text.size() && at(p) > ' ' && text[p] != '.')
            ++p;
        // The field may be empty, as when two dots follow each other: "1..2" gives "1", "" and
        // "2". ParseInteger refuses the empty one later, so such an address fails although its
        // field count may be right.
        fields.push_back(text.substr(start, p - start));
        while (p < text.size() && IsBlank(at(p)))
            ++p;
        if (p < text.size() && text[p] == '.') {
            // Nothing follows a final dot, so the loop would end without the field behind it;
            // "1.2.3." has to count as four fields, the last one empty.
            if (p + 1 == text.size())
                fields.emplace_back();
            do
                ++p;
            while (p < text.size() && IsBlank(at(p)));
        }
    }
    return fields;
}

// Bytes below a blank inside a text would be read by the printer as a field identifier or as
// the end of the command.
bool IsPlainText(std::string_view text, std::size_t maxLength) {
    return text.size() <= maxLength &&
           std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

// Both bounds are included, and the check is made on the int, before the narrowing to one byte:
// 256 would otherwise go out as 0.
std::optional<OneByteCommand> OneByte(std::uint8_t code, int value, int first, int last) {
    if (value < first || value > last)
        return std::nullopt;
    return OneByteCommand{ESC, code, static_cast<std::uint8_t>(value)};
}

void Append(CommandBytes& command, std::string_view text) {
    command.insert(command.end(), text.begin(), text.end());
}

// Writes neither a length nor an end mark. A value ends where the next identifier or the closing
// NUL begins, which is why free texts have to pass IsPlainText first.
void AppendField(CommandBytes& command, std::uint8_t identifier, std::string_view value) {
    command.push_back(identifier);
    Append(command, value);
}

CommandBytes Started(std::string_view prefix) {
    CommandBytes command{ESC};
    Append(command, prefix);
    return command;
}

} // namespace

std::optional<IpAddress> ParseAddress(std::string_view text) {
    const std::vector<std::string_view> fields = SplitAddressFields(text);
    if (fields.size() != AddressFieldCount)
        return std::nullopt;
    IpAddress address{};
    for (std::size_t i = 0; i < AddressFieldCount; ++i) {
        const std::optional<int> value = WholeNumber<int>(fields[i]);
        if (!value)
            return std::nullopt;
        address[i] = static_cast<std::uint8_t>(*value & 0xFF);
    }
    return address;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += HexDigits[byte >> 4];
        text += HexDigits[byte & 0x0F];
    }
    return text;
}

// Splits the port into high and low byte, so the text has four digits for every port: 10000 is
// 0x2710 and gives "2710", 80 gives "0050". PortFromHex needs exactly that length.
std::string PortHex(std::uint16_t port) {
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(port >> 8),
                                            static_cast<std::uint8_t>(port)};
    return HexText(bytes);
}

// The upper bound follows the table of names, here and for the code page and the country: a name
// added to the table also widens the range that is sent.
std::optional<OneByteCommand> KvdDensityCommand(int index) {
    return OneByte(DensityCode, index, 0, static_cast<int>(KvdDensityNames.size()) - 1);
}

std::optional<OneByteCommand> KvdLineSpacingCommand(int dots) {
    return OneByte(LineSpacingCode, dots, MinLineSpacing, MaxLineSpacing);
}

std::optional<OneByteCommand> AutoOffCommand(int minutes) {
    return OneByte(AutoOffCode, minutes, 0, KvdMaxAutoOffMinutes);
}

std::optional<OneByteCommand> CodePageCommand(int index) {
    return OneByte(CodePageCode, index, 0, static_cast<int>(KvdCodePageNames.size()) - 1);
}

std::optional<OneByteCommand> CountryCommand(int index) {
    return OneByte(CountryCode, index, 0, static_cast<int>(KvdCountryNames.size()) - 1);
}

std::array<std::uint8_t, 12> SwitchesCommand(const std::array<bool, SwitchCount>& switches) {
    std::array<std::uint8_t, 12> command{RegisterPrefix[0], RegisterPrefix[1]};
    // The digits start right behind the prefix, and two prefix bytes with ten switches fill the
    // twelve bytes exactly. The switches go out as the characters '0' and '1', not as the numbers.
    std::transform(switches.begin(), switches.end(), command.begin() + RegisterPrefix.size(),
                   [](bool on) { return static_cast<std::uint8_t>(on ? '1' : '0'); });
    return command;
}

std::optional<std::uint8_t> SpeedCodeFor(Family family, std::size_t speedIndex) {
    const std::span<const std::uint8_t> codes = TraitsOf(family).speedCodes;
    if (speedIndex >= SerialSpeeds.size() || speedIndex >= codes.size())
        return std::nullopt;
    return codes[speedIndex];
}

std::optional<std::uint32_t> SpeedTakenFor(Family family, std::size_t speedIndex) {
    const std::optional<std::uint8_t> code = SpeedCodeFor(family, speedIndex);
    if (!code)
        return std::nullopt;
    for (std::size_t index = 0; index < SerialSpeeds.size(); ++index)
        if (SpeedCodeFor(family, index) == code)
            return SerialSpeeds[index];
    return std::nullopt;
}

std::optional<OneByteCommand> SpeedCommand(Family family, std::size_t speedIndex) {
    const std::optional<std::uint8_t> code = SpeedCodeFor(family, speedIndex);
    if (!code)
        return std::nullopt;
    return OneByteCommand{ESC, SetSpeedCode, *code};
}

std::optional<std::array<std::uint8_t, 8>> RT37SpeedChangeCommand(std::size_t speedIndex) {
    const std::optional<std::uint8_t> code = SpeedCodeFor(Family::RT37, speedIndex);
    if (!code)
        return std::nullopt;
    return std::array<std::uint8_t, 8>{ESC,
                                       SetSpeedCode,
                                       *code,
                                       StoreRT37SettingsCommand[0],
                                       StoreRT37SettingsCommand[1],
                                       StoreRT37SettingsCommand[2],
                                       ShortSelfTestCommand[0],
                                       ShortSelfTestCommand[1]};
}

std::optional<std::string> ProfileUserText(std::size_t profile) {
    if (profile >= RT37ProfileNames.size())
        return std::nullopt;
    const std::string opening = "\x1B\x20\x02";
    const std::string closing = "\x1B\x47\x31";
    // Both forms put 14 characters between the opening and the closing: 14 blanks here, and "Set
    // for:" with its 8 characters plus 6 blanks below. The profile's name follows behind the
    // closing.
    if (profile == 0)
        return opening + std::string(14, ' ') + closing;
    return opening + "Set for:" + std::string(6, ' ') + closing + std::string(RT37ProfileNames[profile]);
}

std::array<std::uint8_t, 7> SavePairingCommand(bool save) {
    return {ESC, 'p', 'a', 'i', 'r', '=', static_cast<std::uint8_t>(save ? '1' : '0')};
}

std::optional<SecretCommand> PairingKeyCommand(std::string_view key) {
    if (key.empty() || !IsPlainText(key, PairingKeyMax))
        return std::nullopt;
    SecretCommand command{Started("pwd="), {}};
    // The position is taken before the key is appended, while the size is still that of ESC and
    // "pwd=". The key "1234" thus lies at offset 5 with length 4, and the NUL behind it is not
    // part of the span.
    command.secret = {command.bytes.size(), key.size()};
    Append(command.bytes, key);
    command.bytes.push_back(0x00);
    return command;
}

// An empty name passes the check and gives the identifier directly followed by the NUL.
std::optional<CommandBytes> BluetoothNameCommand(std::string_view name) {
    if (!IsPlainText(name, NetworkTextMax))
        return std::nullopt;
    CommandBytes command = Started("yBTH:");
    AppendField(command, BluetoothName, name);
    command.push_back(0x00);
    return command;
}

std::optional<SecretCommand> WifiSettingsCommand(const WifiSettings& s) {
    // Checks all fields before the first byte is built. The channel's range also protects the
    // lookup in HexDigits further down, and the length limits count bytes, not characters.
    const bool valid = s.mode >= 0 && s.mode < static_cast<int>(WifiModeNames.size()) && s.channel >= 1 &&
                       s.channel <= WifiMaxChannel && s.security >= 0 &&
                       s.security < static_cast<int>(WifiSecurityNames.size()) && s.keyIndex >= 1 &&
                       s.keyIndex <= WifiMaxKeyIndex && IsPlainText(s.ssid, NetworkTextMax) &&
                       IsPlainText(s.password, NetworkTextMax);
    if (!valid)
        return std::nullopt;
    CommandBytes command = Started("yWAN:");
    AppendField(command, WifiAddress, HexText(s.address));
    AppendField(command, WifiMask, HexText(s.mask));
    AppendField(command, WifiDhcp, s.dhcp ? "D" : "F");
    AppendField(command, WifiPort, PortHex(s.port));
    AppendField(command, WifiMode, std::to_string(s.mode));
    // One hexadecimal digit holds the channel, so 10 goes out as "A" and 12 as "C"; ParseWifiBlock
    // reads it back in base 16.
    AppendField(command, WifiChannel, HexDigits.substr(static_cast<std::size_t>(s.channel), 1));
    AppendField(command, WifiSsid, s.ssid);
    // The type travels inside the on/off field, behind the identifier the printer reports it under.
    AppendField(command, WifiSecurityOn, s.security != 0 ? "1" : "0");
    AppendField(command, WifiSecurityType, std::to_string(s.security));
    AppendField(command, WifiKeyIndex, std::to_string(s.keyIndex));
    AppendField(command, WifiPassword, s.password);
    command.push_back(0x00);
    // The password is the last field, between its identifier and the closing NUL.
    const SecretSpan secret{command.size() - 1 - s.password.size(), s.password.size()};
    return SecretCommand{std::move(command), secret};
}

// Needs no refusal: the address and port types cannot hold a value outside their fields, so the
// plain bytes are returned.
CommandBytes LanSettingsCommand(const LanSettings& s) {
    CommandBytes command = Started("yLAN:");
    AppendField(command, LanAddress, HexText(s.address));
    AppendField(command, LanMask, HexText(s.mask));
    AppendField(command, LanGateway, HexText(s.gateway));
    AppendField(command, LanPort, PortHex(s.port));
    command.push_back(0x00);
    return command;
}

} // namespace quillset
