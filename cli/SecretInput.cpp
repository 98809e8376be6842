#include "cli/SecretInput.h"

#include "link/FileAccess.h"

namespace quillset::cli {

namespace {

// A secret file is a line or two; a larger one is no secret file.
constexpr std::size_t SecretFileMax = 64 * 1024;

} // namespace

std::optional<std::string> ReadSecretFile(const std::string& path, std::string& error) {
    // A FIFO or a terminal given for the file would hold the program up waiting for a writer.
    std::optional<std::string> text = ReadRegularFile(path, SecretFileMax, error);
    if (!text && error.starts_with("larger"))
        error = "its first line is longer than " + std::to_string(SecretLineMax) + " bytes";
    if (!text)
        return std::nullopt;
    std::string line = text->substr(0, text->find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > SecretLineMax) {
        error = "its first line is longer than " + std::to_string(SecretLineMax) + " bytes";
        return std::nullopt;
    }
    return line;
}

} // namespace quillset::cli
