/*
 * Stands in for fsync, fdatasync and rename in the process, hands each call to the next definition
 * of that name, and notes those that succeed in one process-wide list. The list fills while a
 * FileCallRecord lives, and Calls gives a copy of it. NotDurablyReplaced then looks in such a copy
 * for the order sync, rename, folder sync.
 */
#include "support/FileCalls.h"

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace quillset::test {

namespace {

// The mutex guards recording and calls; killAtRename is atomic because rename reads it without
// taking the lock.
struct Shared {
    std::mutex mutex;
    bool recording = false;
    std::vector<FileCall> calls;
    std::atomic<bool> killAtRename{false};
};

Shared& State() {
    static Shared state;
    return state;
}

// RTLD_NEXT looks past the object this code sits in; a plain lookup could find the wrapper itself,
// which would then call itself without end.
template <class Function> Function Real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// A path as the file system names it: the folder with its links resolved, the last part as it
// stands, so that a rename over a symbolic link is told as one.
std::filesystem::path Named(const char* path) {
    const std::filesystem::path given(path);
    std::error_code ignored;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::absolute(given, ignored).parent_path(), ignored);
    return folder / given.filename();
}

// The link gives the name the file has at the moment of the sync, so a temporary file synced
// before its rename is noted under the name that becomes the rename's source.
std::filesystem::path OfDescriptor(int fd) {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored);
}

void Note(FileCall call) {
    Shared& state = State();
    const std::lock_guard lock(state.mutex);
    if (state.recording)
        state.calls.push_back(std::move(call));
}

int Synced(int fd, int result) {
    // A failed sync is left out of the list, since it promises nothing about the data.
    if (result == 0)
        Note({FileCall::Kind::Sync, OfDescriptor(fd), {}});
    return result;
}

} // namespace

// All records share one list: making a second while the first lives empties it, and whichever ends
// first stops the recording.
FileCallRecord::FileCallRecord() {
    Shared& state = State();
    const std::lock_guard lock(state.mutex);
    state.calls.clear();
    state.recording = true;
}

FileCallRecord::~FileCallRecord() {
    Shared& state = State();
    const std::lock_guard lock(state.mutex);
    state.recording = false;
}

std::vector<FileCall> FileCallRecord::Calls() const {
    Shared& state = State();
    const std::lock_guard lock(state.mutex);
    return state.calls;
}

std::string NotDurablyReplaced(const std::vector<FileCall>& calls, const std::filesystem::path& target) {
    const std::filesystem::path named = Named(target.c_str());
    std::size_t rename = calls.size();
    // The loop runs on after a match, so the last rename onto the target is the one judged;
    // calls.size() stands for none found.
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].kind == FileCall::Kind::Rename && calls[i].to == named)
            rename = i;
    if (rename == calls.size())
        return "no file was renamed onto " + named.string();
    const auto synced = [&](const std::filesystem::path& path, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (calls[i].kind == FileCall::Kind::Sync && calls[i].path == path)
                return true;
        return false;
    };
    if (!synced(calls[rename].path, 0, rename))
        return "the new content (" + calls[rename].path.string() + ") was not synced before the rename";
    if (!synced(named.parent_path(), rename + 1, calls.size()))
        return "the folder " + named.parent_path().string() + " was not synced after the rename";
    return {};
}

void KillAtRename() {
    State().killAtRename = true;
}

} // namespace quillset::test

using quillset::test::FileCall;

extern "C" int fsync(int fd) {
    static const auto real = quillset::test::Real<int (*)(int)>("fsync");
    return quillset::test::Synced(fd, real(fd));
}

extern "C" int fdatasync(int fd) {
    static const auto real = quillset::test::Real<int (*)(int)>("fdatasync");
    return quillset::test::Synced(fd, real(fd));
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = quillset::test::Real<int (*)(const char*, const char*)>("rename");
    if (quillset::test::State().killAtRename)
        std::raise(SIGKILL);
    const int result = real(from, to);
    // Naming the source after it has moved still works, because Named resolves just the folder and
    // keeps the last part as given.
    if (result == 0)
        quillset::test::Note(
            {FileCall::Kind::Rename, quillset::test::Named(from), quillset::test::Named(to)});
    return result;
}
