#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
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
