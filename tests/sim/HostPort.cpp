/*
 * Provides the host's side of the tests: a non-blocking raw terminal port, builders for frames
 * with a 4-byte header, and a bench that joins the port to a running simulator. Reads poll with
 * the time left until a deadline, so a slow trickle of bytes cannot stretch a call without limit.
 * The bench calls share one port and build on each other, with Identify going through SendFramed
 * and PollPacket in link mode. Each has to consume its whole reply, because leftover bytes would
 * be read as the start of the next one.
 */
#include "HostPort.h"

#include "link/Clock.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace quillset::sim::test {

namespace {

speed_t SpeedConstant(std::uint32_t bps) {
    switch (bps) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    default:
        // Serves 115200 and also any speed not listed above.
        return B115200;
    }
}

} // namespace

HostPort::HostPort(const std::string& path, std::uint32_t speed) {
    // O_NONBLOCK leaves the waiting to poll and its deadlines; O_NOCTTY keeps the line from
    // becoming the process's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios settings{};
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
        // Without raw mode the terminal could echo the printer's bytes back to it, hold input
        // until a line end and translate control characters.
        cfmakeraw(&settings);
        if (speed != 0)
            cfsetspeed(&settings, SpeedConstant(speed));
        // TCSANOW applies the settings without discarding input, so bytes sent before the port was
        // opened can still be read.
        tcsetattr(fd_, TCSANOW, &settings);
    }
}

HostPort::~HostPort() {
    Close();
}

bool HostPort::SetSpeed(std::uint32_t bps) {
    termios settings{};
    return fd_ >= 0 && tcgetattr(fd_, &settings) == 0 && cfsetspeed(&settings, SpeedConstant(bps)) == 0 &&
           tcsetattr(fd_, TCSANOW, &settings) == 0;
}

void HostPort::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second Close harmless: the destructor after an explicit Close cannot close a
    // descriptor number that has since been reused.
    fd_ = -1;
}

bool HostPort::Write(const Bytes& bytes) {
    const Millis deadline = NowMs() + 1000;
    std::size_t done = 0;
    // The terminal may accept only part of the data, so the loop goes on from done. A full buffer
    // leads to a wait for room, which fails once the second is used up.
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (put > 0)
            done += static_cast<std::size_t>(put);
        else if (errno != EAGAIN && errno != EINTR)
            return false;
        else if (WaitFor(POLLOUT, static_cast<int>(MsLeft(deadline))) == 0)
            return false;
    }
    return true;
}

Bytes HostPort::Read(std::size_t count, int timeoutMs) {
    const Millis deadline = NowMs() + static_cast<Millis>(timeoutMs);
    Bytes bytes;
    while (bytes.size() < count) {
        // Tests POLLIN itself because a hang-up alone also wakes poll. Bytes still pending at a
        // hang-up are read first.
        if ((WaitFor(POLLIN, static_cast<int>(MsLeft(deadline))) & POLLIN) == 0)
            break;
        std::array<std::uint8_t, 4096> chunk{};
        // Never takes more than is still wanted, which leaves the bytes of a following reply in
        // the terminal.
        const ssize_t got = ::read(fd_, chunk.data(), std::min(chunk.size(), count - bytes.size()));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    // A result shorter than count is how callers learn of a timeout, hang-up or read error.
    return bytes;
}

Bytes HostPort::ReadFor(int windowMs) {
    const Millis deadline = NowMs() + static_cast<Millis>(windowMs);
    Bytes bytes;
    while (MsLeft(deadline) > 0) {
        // Fewer than 4096 bytes keep Read waiting until the window ends, so one call usually
        // covers it.
        const Bytes more = Read(4096, static_cast<int>(MsLeft(deadline)));
        if (more.empty())
            break;
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

short HostPort::WaitFor(short events, int timeoutMs) {
    pollfd entry{fd_, events, 0};
    // A poll failure also gives 0. POLLHUP and POLLERR can appear without being asked for.
    return poll(&entry, 1, timeoutMs) > 0 ? entry.revents : 0;
}

Bytes Frame(std::uint8_t channel, std::uint8_t kind, const Bytes& data) {
    // The length goes high byte first: 1024 data bytes give 04 00. Data must stay within 65535
    // bytes, as higher length bits are dropped.
    Bytes frame{channel, kind, static_cast<std::uint8_t>(data.size() >> 8),
                static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

Bytes DataFrame(std::uint8_t channel, const Bytes& data) {
    return Frame(channel, 2, data);
}
Bytes PollFrame(std::uint8_t channel) {
    return Frame(channel, 3);
}
Bytes Ack(std::uint8_t channel) {
    return {static_cast<std::uint8_t>(channel + 0x80), 0, 0, 0};
}

Bytes Concat(const Bytes& first, const Bytes& second) {
    Bytes bytes = first;
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

Bench::Bench(const PrinterConfig& config, Sleeper sleeper) : sim(std::make_unique<PrinterSimulator>(config)) {
    // On failure host stays null, which is why tests check bench.host before using it.
    if (!sim->Start())
        return;
    host = std::make_unique<HostPort>(sim->PortPath());
    if (sleeper == Sleeper::Woken && FamilyOf(config.model) == 0) {
        EXPECT_TRUE(WakeUp());
        sim->ClearTranscript();
    }
}

bool Bench::WakeUp() {
    if (!host->Write({0x00, 0x00}))
        return false;
    const Millis deadline = NowMs() + WaitMs;
    // Polling no descriptors is simply a 5 ms sleep between looks at the state.
    while (sim->State().asleep && MsLeft(deadline) > 0)
        poll(nullptr, 0, 5);
    return !sim->State().asleep;
}

Bytes Bench::SendFramed(std::uint8_t channel, const Bytes& data) {
    host->Write(DataFrame(channel, data));
    return host->Read(4);
}

std::optional<Bytes> Bench::PollPacket(std::uint8_t channel) {
    host->Write(PollFrame(channel));
    const Bytes header = host->Read(4);
    // The mask ignores the top bit of the second byte, so 0x00 and 0x80 both pass.
    if (header.size() != 4 || header[0] != channel + 0x80 || (header[1] & 0x7F) != 0)
        return std::nullopt;
    // Length bytes 00 20 ask for 32 bytes. A length of 0 gives an empty packet, not nullopt.
    return host->Read(static_cast<std::size_t>(header[2] << 8 | header[3]));
}

bool Bench::SendRawAndWait(const Bytes& bytes) {
    // Counted before the write; counted afterwards, it might already include the new entry and the
    // wait would run out.
    const std::size_t before = sim->Transcript().size();
    return host->Write(bytes) &&
           sim->WaitFor(
               [before](const std::vector<Received>& transcript) { return transcript.size() > before; },
               WaitMs);
}

Bytes Bench::Identify() {
    const Bytes escZ{0x1B, 0x5A};
    if (!sim->State().linkMode) {
        host->Write(escZ);
        return host->Read(32);
    }
    // The acknowledgement has to be read before the poll, or it would be taken for the poll's
    // header.
    if (SendFramed(1, escZ) != Ack(1))
        return {};
    return PollPacket(1).value_or(Bytes{});
}

} // namespace quillset::sim::test
