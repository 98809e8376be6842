// Frames as the modem sends them in multiplexing mode, read by the real ReceiveFrame from the
// modem's port on a pseudo-terminal: the fuzzer's bytes are on the line before the read starts,
// and the frames are read until the line has nothing more to give.
#include "modem/Frames.h"
#include "modem/ModemPort.h"
#include "modem/ModemState.h"

#include <array>
#include <cstdlib>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// No input holds more frames than it has bytes, so this bounds the loop even on a line that
// keeps giving.
constexpr int MaxFramesRead = 64;

// One line and one open modem port for the whole run; each input starts on an empty line.
class ModemLine {
public:
    ModemLine() {
        termios raw{};
        cfmakeraw(&raw);
        std::array<char, 128> name{};
        if (::openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0 ||
            !quillset::modem::OpenModemPort(1, 115200, name.data()))
            std::abort();
    }
    ~ModemLine() {
        quillset::modem::CloseModemPort();
        ::close(master_);
        ::close(slave_);
    }
    ModemLine(const ModemLine&) = delete;
    ModemLine& operator=(const ModemLine&) = delete;

    void Put(const std::uint8_t* data, std::size_t size) {
        ::tcflush(slave_, TCIFLUSH);
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = ::write(master_, data + done, size - done);
            if (put <= 0)
                std::abort();
            done += static_cast<std::size_t>(put);
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ModemLine line;
    quillset::modem::ResetModemState();
    line.Put(data, size);
    quillset::modem::ReplyText text;
    for (int frame = 0; frame < MaxFramesRead; ++frame) {
        const quillset::modem::FrameResult result = quillset::modem::ReceiveFrame(text, 1);
        if (result == quillset::modem::FrameResult::Nothing || result == quillset::modem::FrameResult::Broken)
            break;
    }
    return 0;
}
