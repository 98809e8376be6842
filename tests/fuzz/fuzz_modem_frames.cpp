// Frames as the modem sends them in multiplexing mode, read by the real ReceiveFrame from the
// modem's port, with the timeout the command engine polls with: the fuzzer's bytes go onto the
// line before the read starts, and the frames are read until the line has nothing more to give.
// The line is a quiet one (FuzzLine.h), in the process or a pseudo-terminal as the target links:
// once the bytes are used up, a wait for more (a start byte, the rest of a header or payload, a
// checksum) ends as its timeout would, at once, so an input that stops short of its frame costs
// no waiting.
#include "FuzzLine.h"
#include "modem/AtEngine.h"
#include "modem/Frames.h"
#include "modem/ModemPort.h"
#include "modem/ModemState.h"

#include <cstdlib>

namespace {

// No input holds more frames than it has bytes, so this bounds the loop even on a line that
// keeps giving.
constexpr int MaxFramesRead = 64;

// One line and one open modem port for the whole run; each input starts on a silent line.
struct ModemLine {
    ModemLine() {
        if (!quillset::modem::OpenModemPort(1, 115200, line.Path()))
            std::abort();
    }
    ~ModemLine() { quillset::modem::CloseModemPort(); }
    quillset::fuzz::FuzzLine& line = quillset::fuzz::TheLine();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ModemLine modem;
    modem.line.Clear();
    quillset::modem::ResetModemState();
    modem.line.Put({data, size});
    quillset::modem::ReplyText text;
    for (int frame = 0; frame < MaxFramesRead; ++frame) {
        const quillset::modem::FrameResult result =
            quillset::modem::ReceiveFrame(text, quillset::modem::PollTimeoutMs);
        if (result == quillset::modem::FrameResult::Nothing || result == quillset::modem::FrameResult::Broken)
            break;
    }
    return 0;
}
