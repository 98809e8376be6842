// WriteFileWhole on POSIX: open with the mode, write, sync, rename.
#include "profile/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillset {

namespace {

// Must be called before anything else can change errno, since it reads the error of the last
// failed call.
std::string Why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A write may take only part of the text, so each round drops what was taken and goes on with the
// rest; an interrupted call is repeated.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool WriteFileWhole(const std::string& path, std::string_view text, bool ownerOnly, std::string& error) {
    // O_EXCL: the file beside is this write's own, never one that somebody else put there.
    const std::string temporary = path + ".part" + std::to_string(::getpid());
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0) {
        error = Why("cannot create " + temporary);
        return false;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // The close below may overwrite errno, so the reason of a failed write or sync is kept first.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        errno = written ? errno : writeErrno;
        error = Why("cannot write " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    // The content was synced before this step, so the final name changes over only to a file
    // already written out.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = Why("cannot write " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace quillset
