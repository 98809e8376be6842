#pragma once

#include "driver/BarcodeTables.h"
#include "driver/InformationTables.h"
#include "driver/TDPrinter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace quillset::fuzz {

// The commands whose replies the driver reads: battery, clock, serial numbers, settings blocks,
// link status, information, card readers and barcodes. Shared by the targets that feed those
// replies, plainly or through the link protocol; a target picks one by the first byte of its input.
enum ReplyCommand : std::uint8_t {
    VoltageCommand,
    ClockCommand,
    SerialCommand,
    ShortSerialCommand,
    SettingsBlockCommand,
    LinkStatusCommand,
    InfoCommand,
    MagCardCommand,
    UrInfoCommand,
    SmartCardResetCommand,
    BarcodeCommand,
    ReplyCommandCount,
};

// The clock and the settings blocks are read from a printer of the KVD family only.
inline bool NeedsKvd(std::uint8_t command) {
    return command == ClockCommand || command == SettingsBlockCommand;
}

// What a reply produced must stay within the buffers the driver promises; anything else is a
// fault the fuzzer is to report.
inline void Require(bool condition) {
    if (!condition)
        std::abort();
}

inline bool TrackEnds(const TDPrinter::TrackBuffer& track) {
    return ::strnlen(track.data(), track.size()) <= TDPrinter::TrackChars;
}

// Runs the command (below ReplyCommandCount); the argument picks a variant.
inline void RunReplyCommand(TDPrinter& printer, std::uint8_t command, std::uint8_t argument) {
    std::string text;
    switch (command) {
    case VoltageCommand:
        printer.ReadVoltage();
        break;
    case ClockCommand: {
        TDPrinter::ClockTime clock;
        printer.ReadClock(clock);
        break;
    }
    case SerialCommand:
        printer.ReadSerial(text);
        Require(text.size() <= SerialChars);
        break;
    case ShortSerialCommand:
        printer.ReadShortSerial(text);
        Require(text.size() <= ShortSerialSize);
        break;
    case SettingsBlockCommand:
        printer.ReadSettingsBlock("1456"[argument % 4], text);
        Require(text.size() <= SettingsBlockMax);
        break;
    case LinkStatusCommand: {
        TDPrinter::LinkStatusReply reply;
        printer.ReadLinkStatus(reply);
        break;
    }
    case InfoCommand:
        printer.ReadInfo(argument);
        break;
    case MagCardCommand: {
        auto tracks = std::make_unique<std::array<TDPrinter::TrackBuffer, 3>>();
        printer.MagCardRead(&(*tracks)[0], &(*tracks)[1], &(*tracks)[2], 1);
        Require(std::all_of(tracks->begin(), tracks->end(), TrackEnds));
        break;
    }
    case UrInfoCommand: {
        std::array<char, TDPrinter::UrInfoTextSize> info{};
        if (printer.UrOpenInfo(info.data(), info.size()))
            Require(::strnlen(info.data(), info.size()) < info.size());
        break;
    }
    case SmartCardResetCommand: {
        TDPrinter::AtrBuffer atr{};
        std::size_t length = 0;
        std::uint8_t protocol = 0;
        printer.SmartCardReset(&atr, &length, &protocol);
        Require(length <= atr.size());
        break;
    }
    default: {
        std::uint16_t type = 0;
        printer.BarcodeRead(type, text);
        Require(text.size() < ScanReplyMax);
        break;
    }
    }
    Require(printer.LeftoverCount() <= LeftoverCapacity);
}

} // namespace quillset::fuzz
