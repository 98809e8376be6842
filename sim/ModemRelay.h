#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillset::sim {

// The simulated modem's TCP client socket: a real, non-blocking connection to a server on
// 127.0.0.1, polled by the simulator's thread. It never leaves the loopback address.
class ModemRelay {
public:
    enum class Event { None, Connected, Refused, Received, Closed };
    // What the modem wants from the socket now: its bytes, only word of the server closing it
    // (the bytes wait), or nothing while its own output is backed up.
    enum class Interest { Data, CloseOnly, Nothing };

    ModemRelay() = default;
    ~ModemRelay() { Close(); }
    ModemRelay(const ModemRelay&) = delete;
    ModemRelay& operator=(const ModemRelay&) = delete;

    // Connected or Refused when the outcome is known at once; None while the connection is on
    // its way, with the outcome to come from OnEvents.
    Event Connect(std::uint16_t port);
    void Close();
    bool Connecting() const { return fd_ >= 0 && connecting_; }
    bool Open() const { return fd_ >= 0 && !connecting_; }

    int Handle() const { return fd_; }
    short Events(Interest interest) const;
    // Acts on the poll result; bytes read are appended to received.
    Event OnEvents(short revents, Interest interest, std::vector<std::uint8_t>& received);
    // Queued and written as the socket takes them.
    void Send(std::span<const std::uint8_t> bytes);

private:
    Event FinishConnect();
    bool WritePending();

    int fd_ = -1;
    bool connecting_ = false;
    std::vector<std::uint8_t> pending_;
};

} // namespace quillset::sim
