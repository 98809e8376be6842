#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What a program under test asks of the file system when it replaces a file: every fsync (and
// fdatasync) with the file it syncs, and every rename, in order. The test binary that links this
// takes the place of the C library's fsync, fdatasync and rename for the whole process and passes
// each call on unchanged; nothing of the code under test knows of it. A fault that leaves out a
// sync, or makes it after the rename, therefore shows here without a seam in the writer, and
// without a tracer whose output a loaded machine reorders.
namespace quillset::test {

struct FileCall {
    enum class Kind { Sync, Rename };
    Kind kind = Kind::Sync;
    std::filesystem::path path; // the file or folder synced, or the rename's source
    std::filesystem::path to;   // the rename's target
};

// Records the calls of every thread while it lives.
class FileCallRecord {
public:
    FileCallRecord();
    ~FileCallRecord();
    FileCallRecord(const FileCallRecord&) = delete;
    FileCallRecord& operator=(const FileCallRecord&) = delete;

    std::vector<FileCall> Calls() const;
};

// Empty when the calls replaced target as a write that survives a crash and a power cut does:
// the new content synced in a file of its own, renamed over the target, and the target's folder
// synced after that; otherwise what is missing.
std::string NotDurablyReplaced(const std::vector<FileCall>& calls, const std::filesystem::path& target);

// From now on the process ends by SIGKILL when it is about to rename a file: the moment between
// a write and its rename, for a child process that a test lets die there.
void KillAtRename();

} // namespace quillset::test
