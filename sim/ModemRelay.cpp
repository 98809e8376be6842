/*
 * Moves bytes between the simulated modem and a loopback TCP server without blocking the polling
 * thread. The caller polls the handle for what Events returns, then passes the result to OnEvents
 * with the same interest; a pending connect is settled there first, otherwise queued bytes are
 * written before at most one chunk is read. By the time Refused or Closed is returned, the
 * descriptor is closed and the queue is empty, so Connect can be called again.
 */
#include "sim/ModemRelay.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillset::sim {

namespace {

constexpr std::size_t ReadChunkBytes = 4096;

} // namespace

ModemRelay::Event ModemRelay::Connect(std::uint16_t port) {
    // One object holds one descriptor, so an earlier connection and its unsent bytes are dropped
    // first.
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return Event::Refused;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return Event::Connected;
    if (errno == EINPROGRESS) {
        connecting_ = true;
        return Event::None;
    }
    Close();
    return Event::Refused;
}

void ModemRelay::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    connecting_ = false;
    pending_.clear();
}

short ModemRelay::Events(Interest interest) const {
    if (fd_ < 0)
        return 0;
    // A non-blocking connect reports its end, good or bad, as writability.
    if (connecting_)
        return POLLOUT;
    short events = pending_.empty() ? 0 : POLLOUT;
    // POLLRDHUP shows the server's close without reading, so received bytes stay in the kernel.
    // Poll reports POLLHUP and POLLERR even when no events are asked for.
    if (interest == Interest::Data)
        events |= POLLIN;
    else if (interest == Interest::CloseOnly)
        events |= POLLRDHUP;
    return events;
}

ModemRelay::Event ModemRelay::OnEvents(short revents, Interest interest,
                                       std::vector<std::uint8_t>& received) {
    if (fd_ < 0 || revents == 0)
        return Event::None;
    if (connecting_)
        return FinishConnect();
    if ((revents & POLLOUT) != 0 && !WritePending()) {
        Close();
        return Event::Closed;
    }
    const bool ended = (revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    if (interest == Interest::CloseOnly && ended) {
        Close();
        return Event::Closed;
    }
    // A hang-up still leads to recv, so bytes sent before the close are delivered chunk by chunk
    // until a result of 0 gives Closed.
    if (interest != Interest::Data || (revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        return Event::None;
    std::array<std::uint8_t, ReadChunkBytes> chunk{};
    const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (got > 0) {
        received.insert(received.end(), chunk.begin(), chunk.begin() + got);
        return Event::Received;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return Event::None;
    Close();
    return Event::Closed;
}

void ModemRelay::Send(std::span<const std::uint8_t> bytes) {
    if (!Open())
        return;
    // Appending behind older bytes keeps the order; what the socket does not take now makes Events
    // ask for POLLOUT.
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    WritePending();
}

ModemRelay::Event ModemRelay::FinishConnect() {
    int error = 0;
    socklen_t size = sizeof error;
    // Writability alone does not mean success; SO_ERROR holds the connect's result.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        Close();
        return Event::Refused;
    }
    connecting_ = false;
    return Event::Connected;
}

// False when the server has gone; bytes the socket cannot take yet stay queued.
bool ModemRelay::WritePending() {
    while (!pending_.empty()) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends the
        // process by default.
        const ssize_t put = ::send(fd_, pending_.data(), pending_.size(), MSG_NOSIGNAL);
        if (put > 0) {
            pending_.erase(pending_.begin(), pending_.begin() + put);
            continue;
        }
        if (put < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        return false;
    }
    return true;
}

} // namespace quillset::sim
