#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillset::test {

// A folder of a test's own, made afresh and removed with everything in it when the test ends. Its
// path is empty when the system could not make it.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes the file, making the folders on its way, for its owner alone unless perms say
    // otherwise; its path.
    std::string Write(const std::string& name, std::string_view bytes,
                      std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write) const;
    // The file's bytes, or nothing when it is not there.
    std::string Read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

} // namespace quillset::test
