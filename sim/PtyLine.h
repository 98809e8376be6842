#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillset::sim {

// The master side of a pseudo-terminal. The slave stays open here for the line's whole life,
// so the driver closing and reopening the port neither hangs the master up nor loses the
// terminal settings.
class PtyLine {
public:
    PtyLine() = default;
    ~PtyLine() { Close(); }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool Open();
    // Closes both ends, as an unplugged cable: the driver's side reads EIO and polls POLLHUP.
    void Close();
    bool IsOpen() const { return master_ >= 0; }
    int Master() const { return master_; }
    const std::string& Path() const { return path_; } // "/dev/pts/N", kept after Close

    // Non-blocking: the count moved, 0 when the pty has nothing or no room, -1 when the line failed.
    long Read(std::uint8_t* data, std::size_t size);
    long Write(const std::uint8_t* data, std::size_t size);

    // The speed the host has set on its end, in bits per second; 0 when it is none of the
    // standard speeds or the line is closed. The terminal settings are the slave's, which both
    // ends of a pseudo-terminal share.
    std::uint32_t HostSpeed() const;
    // Sets the line's speed, as a host that opens it finds it until it sets its own.
    bool SetSpeed(std::uint32_t bps);

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Tells when the host opens, writes to and closes the line's slave path, from the kernel's file
// events: no polling, and each event is queued before the call that causes it returns to the
// host, so an open comes before any byte written through it and a close after the last. Opens
// that fail (the port held exclusively) are not reported. The line's own hold on the slave
// predates the watch and is never counted.
class HostOpens {
public:
    enum class Change { None, Opened, Wrote, Closed };

    HostOpens() = default;
    ~HostOpens() { Close(); }
    HostOpens(const HostOpens&) = delete;
    HostOpens& operator=(const HostOpens&) = delete;

    bool Watch(const std::string& path);
    void Close();
    int Handle() const { return fd_; }

    // The next change in the host's hold on the line, in the order they happened: Opened for an
    // open after a close (or the first one), Closed for a close, Wrote for writes (one or several
    // in a row); None when the events read so far are used up. An open right behind an open is a
    // second opener beside the first (an exclusively held port lets only root in) and changes
    // nothing.
    Change Next();

private:
    bool ReadEvents();

    int fd_ = -1;
    bool held_ = false;                 // the last open or close was an open
    std::vector<std::uint32_t> events_; // masks not yet taken, oldest first
    std::size_t taken_ = 0;
};

// Wakes the pty thread out of poll: a stop request, or work handed over by another thread.
class WakePipe {
public:
    WakePipe() = default;
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool Open();
    int ReadEnd() const { return read_; }
    void Signal();
    void Drain();

private:
    int read_ = -1;
    int write_ = -1;
};

} // namespace quillset::sim
