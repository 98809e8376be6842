// The printer's replies to the commands whose answers the driver reads: battery, clock, serial
// numbers, settings blocks, link status, information, card readers and barcodes, all through
// ReceiveUntilByte and the channel reads, without the link protocol. The driver talks through a
// quiet line to a scripted printer that answers the handshake; once connected, the
// printer answers each command the driver sends with the next piece of the fuzzer's bytes, up to
// and including its next NUL (ScriptedPeer::Arm). When they are used up it stays silent or, when
// the input says so, hangs up as soon as they have been read. The line is a quiet one
// (FuzzLine.h): every wait for more than the reply gave ends as its timeout would, at once, so
// each input gets a connection of its own and still costs no waiting. The family is MVT26 or, for
// the clock and the settings blocks, KVD without the link protocol.
#include "ReplyCommands.h"
#include "ScriptedPeer.h"
#include "driver/TDPrinter.h"

#include <cstdlib>

using quillset::fuzz::Bytes;

// Byte 0 picks the command and the printer's end (Select), byte 1 is the command's argument, the
// rest the printer's reply.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    quillset::fuzz::FuzzLine& line = quillset::fuzz::TheLine();
    line.Clear();
    const auto [command, hangsUp] = quillset::fuzz::Select(data[0], quillset::fuzz::ReplyCommandCount);
    quillset::fuzz::ScriptedPeer peer(line, quillset::fuzz::PeerModel::Plain);
    quillset::TDPrinter printer;
    const std::uint8_t family = quillset::fuzz::NeedsKvd(command)
                                    ? quillset::FamilyNumber(quillset::Family::KVD)
                                    : quillset::FamilyNumber(quillset::Family::MVT26);
    quillset::fuzz::MustConnect(printer, line, family, false);
    peer.Arm(Bytes(data + 2, data + size), hangsUp);
    quillset::fuzz::RunReplyCommand(printer, command, data[1]);
    return 0;
}
