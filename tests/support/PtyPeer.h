#pragma once

#include "link/Clock.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace quillset::test {

// The far end of a pseudo-terminal, standing in for a device on a cable: the test writes and
// reads its bytes directly, or leaves it silent as a line with nothing behind it. The slave side
// stays open here too, so closing the port under test does not hang the line up.
class PtyPeer {
public:
    PtyPeer() {
        termios raw{};
        cfmakeraw(&raw);
        char name[128] = {};
        if (openpty(&master_, &slave_, name, &raw, nullptr) == 0) {
            path_ = name;
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyPeer() {
        HangUp();
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool Ok() const { return master_ >= 0; }
    std::string Path() const { return path_; }
    // As a port is named: "pts/N".
    std::string PortName() const { return path_.size() > 5 ? path_.substr(5) : path_; }
    int Slave() const { return slave_; }

    void Send(const std::vector<std::uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (put > 0)
                done += static_cast<std::size_t>(put);
            else if (errno != EAGAIN && errno != EINTR)
                return;
        }
    }

    // Everything that arrives until the line has been quiet for quietMs.
    std::vector<std::uint8_t> Collect(int quietMs = 50) const {
        std::vector<std::uint8_t> bytes;
        for (;;) {
            pollfd entry{master_, POLLIN, 0};
            if (poll(&entry, 1, quietMs) <= 0)
                return bytes;
            std::uint8_t chunk[4096];
            const ssize_t got = ::read(master_, chunk, sizeof chunk);
            if (got <= 0)
                return bytes;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    }

    void HangUp() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

} // namespace quillset::test
