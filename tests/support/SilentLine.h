#pragma once

#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace quillset::test {

// A serial line with nothing behind it: a pseudo-terminal whose far end never answers. Its
// slave side stays open here too, so that a port opened and closed on it does not hang it up.
class SilentLine {
public:
    SilentLine() {
        termios raw{};
        cfmakeraw(&raw);
        char name[128] = {};
        if (openpty(&master_, &slave_, name, &raw, nullptr) == 0)
            path_ = name;
    }
    ~SilentLine() {
        for (const int handle : {master_, slave_})
            if (handle >= 0)
                ::close(handle);
    }
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;

    bool Ok() const { return master_ >= 0; }
    // As a port is named: "pts/N".
    std::string PortName() const { return path_.size() > 5 ? path_.substr(5) : path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

} // namespace quillset::test
