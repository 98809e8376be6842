#pragma once

#include "driver/BarcodeTables.h"
#include "driver/CardReaderTables.h"
#include "driver/ConnectionTables.h"
#include "driver/InformationTables.h"
#include "driver/LogoPaperTables.h"
#include "link/LinkProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillset {

// The names the traffic view gives the commands the driver sends, one row per command, built from
// the commands' own constants so that a name cannot drift from its bytes.

// What follows a command's first bytes, and how the name tells it.
enum class CommandArgument : std::uint8_t {
    None,
    Number,    // one byte, told in decimal: "ESC Y density 3"
    Character, // one byte, told as a character: "ESC s read settings block 6"
    Size,      // two bytes, width and height: "GS * store logo header 48 x 240"
    Register,  // decimal text up to the NUL: "GS ) read register 16", "... write register 16 = 1"
    Text,      // text, shown up to its end or NUL: "GS c set clock 24 06 14 05 10 30"
};

struct CommandPrefix {
    std::array<std::uint8_t, 6> bytes{};
    std::size_t size = 0;
};

template <std::size_t N> constexpr CommandPrefix PrefixOf(const std::array<std::uint8_t, N>& command) {
    static_assert(N <= 6);
    CommandPrefix prefix;
    for (std::size_t i = 0; i < N; ++i)
        prefix.bytes[i] = command[i];
    prefix.size = N;
    return prefix;
}

constexpr CommandPrefix PrefixOf(std::uint8_t first, std::uint8_t second) {
    return PrefixOf(std::array<std::uint8_t, 2>{first, second});
}

constexpr CommandPrefix PrefixOf(std::string_view escaped) {
    CommandPrefix prefix;
    prefix.bytes[0] = ESC;
    for (std::size_t i = 0; i < escaped.size() && i + 1 < prefix.bytes.size(); ++i)
        prefix.bytes[i + 1] = static_cast<std::uint8_t>(escaped[i]);
    prefix.size = escaped.size() + 1;
    return prefix;
}

struct CommandName {
    CommandPrefix prefix;
    std::size_t length; // the whole command's length, 0 for any
    std::string_view name;
    CommandArgument argument = CommandArgument::None;
};

// The first row whose prefix and length fit names the command, so longer and exact rows come first.
constexpr std::array<CommandName, 52> CommandNames{{
    {PrefixOf(WakeUpPair), WakeUpPair.size(), "wake-up"},
    {PrefixOf(ProtocolOnPacket), ProtocolOnPacket.size(), "protocol on"},
    {PrefixOf(ProtocolOffPacket), ProtocolOffPacket.size(), "protocol off"},
    {PrefixOf(IdentifyCommand), 2, "ESC Z identify"},
    {PrefixOf(InitializeCommand), 2, "ESC @ initialize"},
    {PrefixOf(PowerOffCommand), 2, "ESC + power off"},
    {PrefixOf(ESC, FeedDotLinesCode), 3, "ESC J feed dot lines", CommandArgument::Number},
    {PrefixOf(ESC, '!'), 28, "text state"},
    {PrefixOf(ESC, AlignmentCode), 12, "barcode state"},
    {PrefixOf(ReadBatteryCommand), 2, "ESC ` read battery"},
    {PrefixOf(ReadShortSerialCommand), 2, "ESC n read short serial number"},
    {PrefixOf(ReadSerialCommand), 2, "ESC N read serial number"},
    {PrefixOf(ReadClockCommand), 2, "GS C read clock"},
    {PrefixOf(SetClockPrefix), 0, "GS c set clock", CommandArgument::Text},
    {PrefixOf(RegisterPrefix), SwitchCount + 2, "GS ) set switches", CommandArgument::Text},
    {PrefixOf(RegisterPrefix), 0, "GS )", CommandArgument::Register},
    {PrefixOf(SettingsBlockPrefix), 3, "ESC s read settings block", CommandArgument::Character},
    {PrefixOf(ESC, DensityCode), 3, "ESC Y density", CommandArgument::Number},
    {PrefixOf(ESC, LineSpacingCode), 3, "ESC 3 line spacing", CommandArgument::Number},
    {PrefixOf(ESC, AlignmentCode), 3, "ESC a alignment", CommandArgument::Number},
    {PrefixOf(ESC, AutoOffCode), 3, "ESC x auto-off minutes", CommandArgument::Number},
    {PrefixOf(ESC, CodePageCode), 3, "ESC u code page", CommandArgument::Number},
    {PrefixOf(ESC, CountryCode), 3, "ESC R country", CommandArgument::Number},
    {PrefixOf(ESC, SetSpeedCode), 8, "ESC S speed code, store and self-test"},
    {PrefixOf(ESC, SetSpeedCode), 3, "ESC S speed code", CommandArgument::Number},
    {PrefixOf(StoreKvdSettingsCommand), 2, "ESC ^ store settings"},
    {PrefixOf(StoreRT37SettingsCommand), 3, "ESC > 0 store settings"},
    {PrefixOf(TotalResetCommand), 2, "ESC > total reset"},
    {PrefixOf(UserTextPrefix), 0, "GS t user text"},
    {PrefixOf(ShortSelfTestCommand), 2, "ESC T short self-test"},
    {PrefixOf(LongSelfTestCommand), 2, "ESC . long self-test"},
    {PrefixOf(CrLf), 2, "CR LF line feed"},
    {PrefixOf(StoreLogoHeader(0, 0)), 4, "GS * erase logo"},
    {PrefixOf(GS, '*'), 4, "GS * store logo header", CommandArgument::Size},
    {PrefixOf(GS, '/'), 3, "GS / print logo, mode", CommandArgument::Number},
    {PrefixOf(ESC, '*'), 0, "ESC * raster band"},
    {PrefixOf(BeepCommand), 1, "BEL beep"},
    {PrefixOf(ESC, 'o'), 3, "ESC o feed forward", CommandArgument::Number},
    {PrefixOf(FeedBackwardCommand), 2, "ESC i feed backward"},
    {PrefixOf("pair="), 7, "ESC pair= save pairing", CommandArgument::Text},
    {PrefixOf("pwd="), 0, "ESC pwd= pairing key"},
    {PrefixOf("yBTH:"), 0, "ESC yBTH: Bluetooth name"},
    {PrefixOf("yWAN:"), 0, "ESC yWAN: WiFi settings"},
    {PrefixOf("yLAN:"), 0, "ESC yLAN: LAN settings"},
    {PrefixOf(ESC, MagCardReadCode), 3, "ESC ? read magnetic card"},
    {PrefixOf(ESC, ScannerParameterCode), 0, "ESC q scanner parameter", CommandArgument::Text},
    {PrefixOf(ScanCommand), 2, "ESC r scan barcode"},
    {PrefixOf(GS, 'k'), 0, "GS k print barcode"},
    {PrefixOf(GS, 'Q'), 0, "GS Q print 2D barcode"},
    {PrefixOf(UrInfoRequest), 4, "reader information"},
    {PrefixOf(MifarePowerOnRequest), 6, "Mifare power on"},
    {PrefixOf(std::array<std::uint8_t, 1>{MifareCode}), 0, "Mifare request"},
}};

// Sends that no table row could tell from their bytes, named where they are made. Data is told
// with its size and channel: "logo data 1024 bytes on channel 1".
constexpr SendName ProbeSend{"link probe"};
constexpr SendName LogoDataSend{"logo data", true};
constexpr SendName LogoFillSend{"blank logo fill", true};

// What a command is: its row's name and argument, or, for bytes no row names, its text or size.
std::string CommandMeaning(std::span<const std::uint8_t> command);

// A bare link header the host sends: "poll channel 1", "open channel 16".
std::string HeaderMeaning(const ChannelHeader& header);
// What the printer's header says to a data frame: "taken", "busy", "error: reopen channel 1".
std::string AcknowledgementMeaning(std::uint8_t channel, const ChannelHeader& reply);
// What it says to a poll, an open or a close: "32 bytes waiting", "nothing waiting", "taken".
std::string HeaderReplyMeaning(const ChannelHeader& request, const ChannelHeader& reply);
// "timed out after 104 ms", with what came of what was wanted when anything did.
std::string TimedOutMeaning(Millis waitedMs, std::size_t got, std::size_t wanted);

} // namespace quillset
