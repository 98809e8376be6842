/*
 * Makes a uniquely named folder under the system's temporary directory, writes and reads files in
 * it, and removes the tree on destruction.
 */
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quillset::test {

ScratchFolder::ScratchFolder(std::string_view name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("quillset-" + std::string(name) + "-XXXXXX")).string();
    // mkdtemp puts the real name over the X's in pattern itself; on failure path_ stays empty.
    if (::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error_code, remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, std::string_view bytes,
                                 std::filesystem::perms perms) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    std::filesystem::permissions(file, perms);
    return file.string();
}

std::string ScratchFolder::Read(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

} // namespace quillset::test
