#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// What a file write meets on a real system, made for a test: a small disk that fills, a folder
// that nobody may write to, a limit on the size of the files a process writes.
namespace quillset::test {

// A tmpfs of its own at folder (made if missing), unmounted when the object goes. Mounting needs
// root or CAP_SYS_ADMIN, which the CI runner has; elsewhere Mounted() is false and Why() says so,
// for the test to skip with that reason.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    // Fills the disk with one file until at most `left` bytes are free.
    bool FillLeaving(std::size_t left);
    // From now on nothing may be written on it, not even by root.
    bool MakeReadOnly();

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string why_;
};

// A folder in which no file can be made: read-only for its owner when the test does not run as
// root (who may write anywhere), a read-only tmpfs when it does. Usable() is false, with the
// reason in Why(), where neither can be had. Files put there before MakeUnwritable stay.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::filesystem::path& folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool Usable() const { return usable_; }
    const std::string& Why() const { return why_; }
    bool MakeUnwritable();

private:
    std::filesystem::path folder_;
    std::optional<SmallDisk> disk_; // as root
    bool usable_ = false;
    std::string why_;
};

// While it lives, no file this process writes may grow past `bytes`: a write beyond fails with
// EFBIG ("File too large") rather than raise SIGXFSZ, as a full disk fails one with ENOSPC. This
// needs no privilege, so it stands in for the full disk wherever no tmpfs can be mounted.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Set() const { return set_; }

private:
    bool set_ = false;
    unsigned long long previous_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

} // namespace quillset::test
