#pragma once

#include "sim/PtyLine.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quillset::sim {

// A TCP server on 127.0.0.1 and an ephemeral port, on a thread of its own: one client at a
// time, whose bytes it records and (unless told otherwise) sends back. The simulated modem's
// sockets reach it as the test server.
class EchoServer {
public:
    EchoServer();
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    bool Ok() const { return listener_ >= 0; }
    std::uint16_t Port() const { return port_; }

    void SetEcho(bool on);
    // std::vector<std::uint8_t> for the client, sent as its socket takes them.
    void Push(const std::vector<std::uint8_t>& bytes);
    // The server ends the connection; returns once it has.
    void CloseClient();

    std::vector<std::uint8_t> Received() const;
    bool WaitForReceived(std::size_t count, std::uint32_t timeoutMs) const;
    bool WaitForClient(std::uint32_t timeoutMs) const;

private:
    void Run();
    void WaitForEvents();
    void ReadClient();
    void WriteClient();
    void DropClient();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::uint8_t> received_;
    std::vector<std::uint8_t> outgoing_;
    bool echo_ = true;
    bool closeAsked_ = false;
    bool stopping_ = false;
    bool connected_ = false;

    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
    sim::WakePipe wake_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: one the system just handed out and took back.
std::uint16_t UnusedPort();

} // namespace quillset::sim
