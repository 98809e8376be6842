#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A pseudo-terminal in front of a simulated printer's port that turns into a bad printer once the
// connection is made: the host talks to PortName(), the peer passes the bytes on to the printer's
// port and back, and from a chosen point on it hangs up, answers every data frame "busy", sends
// every reply twice (whole, or its link header and its data each twice), lets the replies trickle
// in a byte at a time, or says nothing at all.
namespace quillset::test {

enum class Hostility {
    None,   // an honest line
    HangUp, // the line closes, as an unplugged cable
    Busy,   // every data frame of the link protocol is answered "busy" and not passed on
    Twice,  // every burst the printer sends (a reply, an acknowledgement) reaches the host twice
    // As Twice, but a burst that is a link header and the data it announces goes as the header
    // twice, then the data twice, as a bridge repeats each of its packets when the header and the
    // data travel in packets of their own: a reader that counts the data from the header copy
    // takes the header for data, and the rest of the data for the next reply.
    TwiceApart,
    Trickle, // the printer's bytes reach the host one at a time, a gap apart
    Silent,  // nothing the printer sends reaches the host
};

struct Behaviour {
    Hostility hostility = Hostility::None;
    // The printer's bytes that pass unharmed first: those of the connection, say, so that the
    // misbehaviour meets the operation and not the handshake.
    std::size_t afterReplyBytes = 0;
    std::uint32_t trickleGapMs = 50;
};

class HostilePeer {
public:
    // printerPath: the simulator's port, such as "/dev/pts/7".
    explicit HostilePeer(std::string printerPath);
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    bool Start();
    void Stop();

    // The port the host opens, relative to /dev.
    std::string PortName() const;
    // From now on, counting the printer's bytes afresh.
    void Behave(const Behaviour& behaviour);
    // The printer's bytes that came through the peer since the last Behave.
    std::size_t ReplyBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quillset::test
