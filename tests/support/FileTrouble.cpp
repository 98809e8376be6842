/*
 * Makes file writes fail for real, by a small tmpfs, a folder without write permission or a
 * lowered file size limit. Each object sets up its trouble when made and takes it back when it
 * goes. UnwritableFolder builds on SmallDisk when run as root, because permission bits do not hold
 * root back.
 */
#include "support/FileTrouble.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace quillset::test {

SmallDisk::SmallDisk(const std::filesystem::path& folder, std::size_t bytes) : folder_(folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("quillset-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_)
        why_ = "no tmpfs can be mounted here (" + std::string(std::strerror(errno)) +
               "): that takes root or CAP_SYS_ADMIN";
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while a file on it is still open, where a
    // plain unmount would fail as busy.
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::FillLeaving(std::size_t left) {
    struct statvfs disk {};
    if (!mounted_ || ::statvfs(folder_.c_str(), &disk) != 0)
        return false;
    const std::size_t free = static_cast<std::size_t>(disk.f_bavail) * disk.f_frsize;
    if (free <= left)
        return true;
    std::ofstream filler(folder_ / "filler", std::ios::binary);
    // With 1048576 bytes free and 4096 to leave, the filler is 1044480 bytes long.
    const std::string block(free - left, 'f');
    filler.write(block.data(), static_cast<std::streamsize>(block.size()));
    filler.close();
    // The disk is asked again rather than the stream, so the answer rests on the space really
    // left.
    return ::statvfs(folder_.c_str(), &disk) == 0 &&
           static_cast<std::size_t>(disk.f_bavail) * disk.f_frsize <= left;
}

// A remount sets the flags anew, so nosuid and nodev are given again. It fails while a file on the
// disk is open for writing.
bool SmallDisk::MakeReadOnly() {
    return mounted_ && ::mount("quillset-test", folder_.c_str(), nullptr,
                               MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

namespace {

bool Root() {
    return ::geteuid() == 0;
}

} // namespace

UnwritableFolder::UnwritableFolder(const std::filesystem::path& folder) : folder_(folder) {
    if (!Root()) {
        usable_ = true;
        return;
    }
    constexpr std::size_t DiskBytes = 1 << 20;
    disk_.emplace(folder, DiskBytes);
    usable_ = disk_->Mounted();
    why_ = disk_->Why();
}

// The owner gets the rights back so that the folder can be cleared away; a tmpfs is unmounted by
// the member's own destructor instead.
UnwritableFolder::~UnwritableFolder() {
    if (!disk_) {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    }
}

bool UnwritableFolder::MakeUnwritable() {
    if (disk_)
        return disk_->MakeReadOnly();
    std::error_code error;
    std::filesystem::permissions(
        folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, error);
    return !error;
}

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    previous_ = limit.rlim_cur;
    // The signal is ignored before the limit drops, since its default action would end the process
    // at the first write beyond it.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // The hard limit stays as it was, which lets the destructor raise the soft one again without
    // privilege.
    limit.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit {};
    if (set_ && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = previous_;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::signal(SIGXFSZ, previousHandler_ == SIG_ERR ? SIG_DFL : previousHandler_);
}

} // namespace quillset::test
