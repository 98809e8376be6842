// Whole-file writes and regular-file reads on POSIX: follow a link to its file, open beside it
// with the mode, write, sync, rename, sync the folder; fstat before a read.
#include "link/FileAccess.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillset {

namespace {

std::string Why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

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

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is on the disk only once the folder's entry is: until then a power cut may leave the
// old file, or none at all.
bool SyncFolder(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Anybody may put a link in a folder that all may write to and whose entries only their owners
// may remove (/tmp). Such a link is followed only when the writer or the folder's owner made it,
// the rule the kernel keeps on open (fs.protected_symlinks): otherwise its owner could turn the
// write onto any file of the writer's.
bool MayFollow(const std::string& link, const struct stat& linkStatus) {
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0)
        return false;
    const bool openToAll = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !openToAll || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folder.st_uid;
}

// The file that a write at path replaces. A symbolic link there is the operator's way of saying
// where the file lives: the file it names gets the new content and the link stays, as a shell's
// redirection or an editor writes through it. A link to a file not there yet names the file to
// make. Nothing, with why, for a link that may not be followed or goes round in circles.
std::optional<std::string> FileBehindLinks(std::string path, std::string& why) {
    // As many as the kernel follows before it gives ELOOP.
    constexpr int MaxLinks = 40;
    for (int followed = 0; followed <= MaxLinks; ++followed) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        if (!MayFollow(path, status)) {
            why = "a symbolic link that another user put in a folder open to all, not followed";
            return std::nullopt;
        }
        std::array<char, 4096> named{};
        const ssize_t length = ::readlink(path.c_str(), named.data(), named.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= named.size()) {
            why = std::strerror(length < 0 ? errno : ENAMETOOLONG);
            return std::nullopt;
        }
        const std::string next(named.data(), static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
    }
    why = std::strerror(ELOOP);
    return std::nullopt;
}

// A file of this write's own beside the target, made anew (O_EXCL): never one that somebody else
// put there, nor the stray of an earlier run that died before its rename with the same process
// number (as every run in a container has). -1 with errno set when none can be made.
int CreateBeside(const std::string& file, bool ownerOnly, std::string& temporary) {
    constexpr int Attempts = 100;
    const std::string stem = file + ".part" + std::to_string(::getpid());
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        temporary = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool WriteFileWhole(const std::string& path, std::string_view text, bool ownerOnly, std::string& error) {
    const std::string cannot = "cannot write " + path + ": ";
    std::string why;
    const std::optional<std::string> file = FileBehindLinks(path, why);
    if (!file) {
        error = cannot + why;
        return false;
    }
    std::string temporary;
    const int fd = CreateBeside(*file, ownerOnly, temporary);
    if (fd < 0) {
        error = cannot + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = cannot + std::strerror(written ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), file->c_str()) != 0) {
        error = cannot + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (!SyncFolder(*file)) {
        error = Why("wrote " + path + ", but cannot make sure it is on the disk");
        return false;
    }
    return true;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                           std::string& error) {
    // O_NONBLOCK: opening a FIFO that nobody writes to would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    std::string chunk(4096, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(chunk.data(), static_cast<std::size_t>(got));
        if (text.size() > maxBytes) {
            error = "larger than " + std::to_string(maxBytes) + " bytes";
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

} // namespace quillset
