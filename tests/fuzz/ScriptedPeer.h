#pragma once

#include "driver/TDPrinter.h"
#include "link/Clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillset::fuzz {

using Bytes = std::vector<std::uint8_t>;

// A printer that offers everything: every feature bit set and a firmware above every threshold.
inline Bytes IdentificationBlock() {
    Bytes block(IdentificationSize, 0xFF);
    const std::string name = "KVD730 MSR BAR SC";
    std::fill_n(block.begin(), PrinterNameChars, static_cast<std::uint8_t>(' '));
    std::copy(name.begin(), name.end(), block.begin());
    std::copy_n("999", 3, block.begin() + PrinterNameChars);
    return block;
}

// The far end of the line, run by a thread of its own: it answers ESC Z with the
// identification, reads and drops everything else (so the host's writes drain), and once armed
// answers the next bytes with the reply and hangs up. Both ends stay with the peer; closing its
// end is the hang-up.
class ScriptedPeer {
public:
    explicit ScriptedPeer(Bytes reply) : reply_(std::move(reply)) {
        termios raw{};
        cfmakeraw(&raw);
        std::array<char, 128> name{};
        if (::openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0)
            std::abort();
        path_ = name.data();
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedPeer() {
        stop_ = true;
        thread_.join();
        if (master_ >= 0)
            ::close(master_);
        ::close(slave_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    const std::string& Path() const { return path_; }
    void Arm() { armed_ = true; }

private:
    void Run() {
        while (!stop_) {
            const Bytes received = Await();
            if (received.empty())
                continue;
            if (!armed_ && IsIdentify(received)) {
                Write(IdentificationBlock());
            } else if (armed_) {
                Write(reply_);
                ::close(master_);
                master_ = -1;
                return;
            }
        }
    }
    // What came in within a slice short enough to see stop_ soon.
    Bytes Await() {
        pollfd entry{master_, POLLIN, 0};
        if (::poll(&entry, 1, 5) <= 0)
            return {};
        std::array<std::uint8_t, 4096> chunk{};
        const ssize_t got = ::read(master_, chunk.data(), chunk.size());
        return got > 0 ? Bytes(chunk.begin(), chunk.begin() + got) : Bytes{};
    }
    // ESC Z asks for the identification; the probe of the link protocol goes unanswered, so the
    // KVD family is driven raw.
    static bool IsIdentify(const Bytes& received) {
        return received.size() == 2 && received[0] == 0x1B && received[1] == 'Z';
    }
    void Write(const Bytes& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (put <= 0)
                return;
            done += static_cast<std::size_t>(put);
        }
    }

    Bytes reply_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Connects the printer to the peer in the family, with the pauses of the handshake skipped.
inline bool ConnectToPeer(TDPrinter& printer, const ScriptedPeer& peer, std::uint8_t family) {
    static const auto noPauses = SetSleepHook([](std::uint32_t) {});
    printer.TimeBase = 1;
    return printer.Connect(family, peer.Path(), 115200);
}

} // namespace quillset::fuzz
