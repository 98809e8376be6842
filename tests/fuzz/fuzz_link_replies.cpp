// The link protocol of the KVD family as the driver speaks it once the printer has answered the
// probe: the data frames it sends and the acknowledgements it parses ([channel + 128, flags,
// length high, length low], with the busy flag and the refusals that reopen the channel), the
// polls and the headers and packets that answer them (empty, split over several polls, longer
// than asked for or than the leftover buffer, announced longer than they are), the leftover that a
// packet holding more than one read wanted leaves for the next, the status request and the card
// readers' channel. Every command whose reply the driver reads runs this way, and so do sends
// that take several frames and two reads in a row.
//
// The driver talks through the quiet line to a scripted KVD that answers the probe and the
// framed handshake. Once connected, every byte the printer sends is the fuzzer's: each frame the
// driver sends is answered with the next four of them as the header and, for a poll or the status
// request, as many more as that header announces (ScriptedPeer::Arm). When they are used up the
// printer is silent or, when the input says so, hangs up as soon as they have been read. The line
// is a quiet one (FuzzLine.h): the retries and waits that a bad or missing header sets off run
// to their deadlines as they would, without the waiting, so each input gets a connection of its
// own.
#include "ReplyCommands.h"
#include "ScriptedPeer.h"
#include "driver/TDPrinter.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using quillset::TDPrinter;

// The commands after those of ReplyCommands.h.
enum LinkCommand : std::uint8_t {
    PrintLineCommand = quillset::fuzz::ReplyCommandCount,
    LongSendCommand,
    TwoReadsCommand,
    ReaderChannelCommand,
    MifareCommand,
    LinkCommandCount,
};

void RunLinkCommand(TDPrinter& printer, std::uint8_t command, std::uint8_t argument) {
    switch (command) {
    case PrintLineCommand:
        // Alignment, text and line end: three frames, or two for an empty line.
        static_cast<void>(printer.PrintLine(std::string(argument % 8, 'Q')));
        break;
    case LongSendCommand: {
        // A full frame and one of `argument` bytes behind it.
        const std::vector<std::uint8_t> bytes(quillset::MaxFrameData + argument, ' ');
        static_cast<void>(printer.Send(bytes.data(), bytes.size()));
        break;
    }
    case TwoReadsCommand: {
        std::string serial;
        printer.ReadVoltage();
        printer.ReadSerial(serial);
        break;
    }
    case ReaderChannelCommand:
        printer.SmartCardOpen();
        static_cast<void>(printer.SmartCardClose());
        break;
    case MifareCommand: {
        std::uint8_t status = 0;
        std::uint8_t rq1 = 0;
        std::uint8_t rq2 = 0;
        std::uint32_t serial = 0;
        std::uint8_t extra = 0;
        printer.MifareRequest(status, rq1, rq2);
        printer.MifareAnticollision(status, serial);
        printer.MifareSelect(serial, status, extra);
        break;
    }
    default:
        quillset::fuzz::RunReplyCommand(printer, command, argument);
        break;
    }
    quillset::fuzz::Require(printer.LeftoverCount() <= quillset::LeftoverCapacity);
}

} // namespace

// Byte 0 picks the command and the printer's end (Select), byte 1 is the command's argument, the
// rest what the printer sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    quillset::fuzz::FuzzLine& line = quillset::fuzz::TheLine();
    line.Clear();
    const auto [command, hangsUp] = quillset::fuzz::Select(data[0], LinkCommandCount);
    quillset::fuzz::ScriptedPeer peer(line, quillset::fuzz::PeerModel::KvdLink);
    TDPrinter printer;
    quillset::fuzz::MustConnect(printer, line, quillset::FamilyNumber(quillset::Family::KVD), true);
    peer.Arm(quillset::fuzz::Bytes(data + 2, data + size), hangsUp);
    RunLinkCommand(printer, command, data[1]);
    return 0;
}
