/*
 * Runs a small loopback TCP server whose own thread does all the socket work. Other threads only
 * change state under the mutex and signal the wake pipe, which makes poll return so that the
 * thread looks at that state again. Received bytes are recorded and, with echo on, queued in the
 * same buffer that Push fills. Waiting callers sleep on the condition variable, which the thread
 * notifies on connection, on data and after a requested close.
 */
#include "sim/EchoServer.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillset::sim {

namespace {

constexpr auto RequestGrace = std::chrono::milliseconds(2000);

// Binding to port 0 lets the system choose a free port, and getsockname then tells which one. On
// failure the result is -1 and the caller's port is left alone.
int LoopbackSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

std::uint16_t UnusedPort() {
    std::uint16_t port = 0;
    const int fd = LoopbackSocket(port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// The thread starts only once listening and the wake pipe both work. After a failure listener_ is
// -1, which is what Ok reports.
EchoServer::EchoServer() {
    listener_ = LoopbackSocket(port_);
    if (listener_ < 0 || ::listen(listener_, 4) != 0 || !wake_.Open()) {
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

// The flag must be set before the signal, or the thread could wake, see no reason to stop and
// sleep again. After the join nothing else uses the client socket, so it can be dropped without
// the lock.
EchoServer::~EchoServer() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.Signal();
        thread_.join();
    }
    DropClient();
    if (listener_ >= 0)
        ::close(listener_);
}

void EchoServer::SetEcho(bool on) {
    const std::lock_guard lock(mutex_);
    echo_ = on;
}

void EchoServer::Push(const std::vector<std::uint8_t>& bytes) {
    {
        const std::lock_guard lock(mutex_);
        outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
    }
    wake_.Signal();
}

// The wait releases the mutex, which lets the thread take the request and clear closeAsked_. With
// no client the request is still acknowledged; without an answer the call gives up after
// RequestGrace.
void EchoServer::CloseClient() {
    std::unique_lock lock(mutex_);
    closeAsked_ = true;
    wake_.Signal();
    changed_.wait_for(lock, RequestGrace, [this] { return !closeAsked_; });
}

std::vector<std::uint8_t> EchoServer::Received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

bool EchoServer::WaitForReceived(std::size_t count, std::uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

bool EchoServer::WaitForClient(std::uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return connected_; });
}

void EchoServer::Run() {
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            if (closeAsked_) {
                DropClient();
                closeAsked_ = false;
                changed_.notify_all();
            }
        }
        WaitForEvents();
    }
}

void EchoServer::WaitForEvents() {
    bool writing = false;
    {
        const std::lock_guard lock(mutex_);
        writing = !outgoing_.empty();
    }
    // POLLOUT is asked for only while bytes are queued. An idle socket is nearly always writable,
    // so asking constantly would make the loop spin.
    const short clientEvents = static_cast<short>(POLLIN | (writing ? POLLOUT : 0));
    // poll ignores negative descriptors, so the listener is watched only while there is no client.
    // That keeps the server to one connection at a time.
    std::array<pollfd, 3> fds{{{wake_.ReadEnd(), POLLIN, 0},
                               {client_ < 0 ? listener_ : -1, POLLIN, 0},
                               {client_, clientEvents, 0}}};
    if (poll(fds.data(), fds.size(), -1) <= 0)
        return;
    if (fds[0].revents != 0)
        wake_.Drain();
    if ((fds[1].revents & POLLIN) != 0) {
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        const std::lock_guard lock(mutex_);
        connected_ = client_ >= 0;
        changed_.notify_all();
    }
    if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        ReadClient();
    if ((fds[2].revents & POLLOUT) != 0)
        WriteClient();
}

void EchoServer::ReadClient() {
    std::array<std::uint8_t, 4096> chunk{};
    const ssize_t got = ::recv(client_, chunk.data(), chunk.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    const std::lock_guard lock(mutex_);
    if (got <= 0) {
        DropClient();
        return;
    }
    received_.insert(received_.end(), chunk.begin(), chunk.begin() + got);
    if (echo_)
        outgoing_.insert(outgoing_.end(), chunk.begin(), chunk.begin() + got);
    changed_.notify_all();
}

// The socket may take only part of the queue: if 4 of 10 bytes go out, the other 6 stay for the
// next round. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
// SIGPIPE.
void EchoServer::WriteClient() {
    const std::lock_guard lock(mutex_);
    const ssize_t put = ::send(client_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
    if (put > 0)
        outgoing_.erase(outgoing_.begin(), outgoing_.begin() + put);
    else if (put < 0 && errno != EAGAIN && errno != EINTR)
        DropClient();
}

// Does not lock, so callers must hold the mutex while the thread runs. Clearing the queue keeps
// bytes meant for this client from reaching the next one; the received record stays.
void EchoServer::DropClient() {
    if (client_ >= 0)
        ::close(client_);
    client_ = -1;
    connected_ = false;
    outgoing_.clear();
}

} // namespace quillset::sim
