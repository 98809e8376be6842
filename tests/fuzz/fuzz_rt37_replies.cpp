// What the RT-37 answers over the link protocol: its identification, read through a poll of the
// printer's channel as the handshake asks for it, and the replies the driver reads from the RT-37
// alone: the registers ("number value" up to a NUL), one at a time and in the order the Setup page
// reads them, its two-register auto-off times among them, the short serial number, the link
// status behind ReadInfo, the battery charge by the RT-37's table, the clock, the smart card on
// channel 2 and the magnetic stripe reader's extended reply.
//
// The driver talks through the quiet line to a scripted RT-37, which either answers the
// one-byte probe or waits for the protocol-on packet, as the two ways an RT-37 starts. The
// fuzzer's bytes answer the driver's frames one by one: the next four as the header and, for a
// poll or the status request, as many more as that header announces (ScriptedPeer::Arm). For the
// identification they answer everything from the framed ESC Z on (its acknowledgement, the poll's
// header and block, the acknowledgements of the rest of the handshake), and a connection that
// results reads a register with the firmware gates it decoded. For the other commands the script
// answers the handshake and the fuzzer's bytes the command. When they are used up the printer is
// silent or, when the input says so, hangs up as soon as they have been read. The line is a quiet
// one (FuzzLine.h), so the waits for what never comes end at once and each input gets a
// connection of its own.
#include "ReplyCommands.h"
#include "ScriptedPeer.h"
#include "driver/InformationTables.h"
#include "driver/TDPrinter.h"

#include <array>

namespace {

using quillset::TDPrinter;

enum RT37Op : std::uint8_t {
    IdentifyOp,
    RegisterOp,
    SetupRegistersOp,
    ShortSerialOp,
    LinkStatusOp,
    BatteryOp,
    ClockOp,
    SmartCardOp,
    MagCardOp,
    WriteRegisterOp,
    RT37OpCount,
};

// The registers as the Setup page reads them, the two halves of the auto-off times last.
constexpr std::array<int, 14> SetupRegisters{
    quillset::RegisterScanner,        quillset::RegisterSound,         quillset::RegisterBitImage,
    quillset::RegisterFont,           quillset::RegisterRawAutoactive, quillset::RegisterProtocolAutoactive,
    quillset::RegisterBarcodeEngine,  quillset::RegisterUsbA,          quillset::RegisterUsbB,
    quillset::RegisterProfile,        quillset::RegisterAutoOffHigh,   quillset::RegisterAutoOffLow,
    quillset::RegisterUsbAutoOffHigh, quillset::RegisterUsbAutoOffLow,
};

void RunOp(TDPrinter& printer, std::uint8_t op, std::uint8_t argument) {
    switch (op) {
    case IdentifyOp:
        printer.ReadRegister(quillset::RegisterScanner);
        break;
    case RegisterOp:
        printer.ReadRegister(argument % 100);
        break;
    case SetupRegistersOp:
        for (const int number : SetupRegisters)
            printer.ReadRegister(number);
        break;
    case ShortSerialOp:
        quillset::fuzz::RunReplyCommand(printer, quillset::fuzz::ShortSerialCommand, argument);
        break;
    case LinkStatusOp:
        printer.ReadInfo(quillset::InfoLinkStatus);
        break;
    case BatteryOp:
        printer.ReadInfo(quillset::InfoBatteryPercent);
        break;
    case ClockOp:
        quillset::fuzz::RunReplyCommand(printer, quillset::fuzz::ClockCommand, argument);
        break;
    case SmartCardOp:
        quillset::fuzz::RunReplyCommand(printer, quillset::fuzz::SmartCardResetCommand, argument);
        break;
    case MagCardOp:
        quillset::fuzz::RunReplyCommand(printer, quillset::fuzz::MagCardCommand, argument);
        break;
    default:
        static_cast<void>(printer.WriteRegister(argument % 100, argument));
        break;
    }
    quillset::fuzz::Require(printer.LeftoverCount() <= quillset::LeftoverCapacity);
}

} // namespace

// Bits 0-6 of byte 0 pick the operation and the printer's end (Select), bit 7 how the RT-37
// starts; byte 1 is the operation's argument, the rest what the printer sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    quillset::fuzz::FuzzLine& line = quillset::fuzz::TheLine();
    line.Clear();
    const auto [op, hangsUp] = quillset::fuzz::Select(data[0] & 0x7F, RT37OpCount);
    const auto model =
        (data[0] & 0x80) ? quillset::fuzz::PeerModel::RT37Switched : quillset::fuzz::PeerModel::RT37Probed;
    quillset::fuzz::ScriptedPeer peer(line, model, quillset::fuzz::IdentificationBlock("RT37 Mobile"));
    const quillset::fuzz::Bytes reply(data + 2, data + size);
    TDPrinter printer;
    if (op == IdentifyOp) {
        peer.Arm(reply, hangsUp);
        if (!quillset::fuzz::ConnectToPeer(printer, line, quillset::FamilyNumber(quillset::Family::RT37)))
            return 0;
    } else {
        quillset::fuzz::MustConnect(printer, line, quillset::FamilyNumber(quillset::Family::RT37), true);
        peer.Arm(reply, hangsUp);
    }
    RunOp(printer, op, data[1]);
    return 0;
}
