// The printer's replies to the commands whose answers the driver reads: battery, clock, serial
// numbers, settings blocks, link status, information, card readers and barcodes, all through
// ReceiveUntilByte and the channel reads. The driver talks through a real pseudo-terminal to a
// scripted peer that answers the identification, then answers the command with the fuzzer's
// bytes and hangs up, so that every read of the reply ends at once. The family is MVT26 or, for
// the clock and the settings blocks, KVD without the link protocol.
#include "ScriptedPeer.h"
#include "driver/TDPrinter.h"

#include <array>
#include <memory>
#include <string>

namespace {

using quillset::fuzz::Bytes;

void RunCommand(quillset::TDPrinter& printer, std::uint8_t selector, std::uint8_t argument) {
    std::string text;
    switch (selector % 11) {
    case 0:
        printer.ReadVoltage();
        break;
    case 1: {
        quillset::TDPrinter::ClockTime clock;
        printer.ReadClock(clock);
        break;
    }
    case 2:
        printer.ReadSerial(text);
        break;
    case 3:
        printer.ReadShortSerial(text);
        break;
    case 4:
        printer.ReadSettingsBlock("1456"[argument % 4], text);
        break;
    case 5: {
        quillset::TDPrinter::LinkStatusReply reply;
        printer.ReadLinkStatus(reply);
        break;
    }
    case 6:
        printer.ReadInfo(argument);
        break;
    case 7: {
        auto tracks = std::make_unique<std::array<quillset::TDPrinter::TrackBuffer, 3>>();
        printer.MagCardRead(&(*tracks)[0], &(*tracks)[1], &(*tracks)[2], 1);
        break;
    }
    case 8: {
        std::array<char, quillset::TDPrinter::UrInfoTextSize> info{};
        printer.UrOpenInfo(info.data(), info.size());
        break;
    }
    case 9: {
        quillset::TDPrinter::AtrBuffer atr{};
        std::size_t length = 0;
        std::uint8_t protocol = 0;
        printer.SmartCardReset(&atr, &length, &protocol);
        break;
    }
    default: {
        std::uint16_t type = 0;
        printer.BarcodeRead(type, text);
        break;
    }
    }
}

} // namespace

// Byte 0 picks the command, byte 1 its argument, the rest is the printer's reply.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    quillset::fuzz::ScriptedPeer peer(Bytes(data + 2, data + size));
    quillset::TDPrinter printer;
    const bool kvd = data[0] % 11 == 1 || data[0] % 11 == 4;
    if (!quillset::fuzz::ConnectToPeer(printer, peer, kvd ? quillset::FamilyKVD : quillset::FamilyMVT26))
        return 0;
    peer.Arm();
    RunCommand(printer, data[0], data[1]);
    return 0;
}
