/*
 * Gives the first line of a file as a secret, reading only as much as is needed to tell a line of
 * allowed length from one that is too long.
 */
#include "cli/SecretInput.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quillset::cli {

std::optional<std::string> ReadSecretFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // Room for the longest line and its "\r\n": 256 + 2 = 258 bytes. A longer line still leaves
    // more than 256 after the trimming below and is refused.
    std::string line(SecretLineMax + 2, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    if (in.bad()) {
        error = "a read error";
        return std::nullopt;
    }
    line.resize(static_cast<std::size_t>(in.gcount()));
    // Without a newline find gives npos, and substr then keeps everything, so a file of one
    // unended line works.
    const std::size_t end = line.find('\n');
    line = line.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > SecretLineMax) {
        error = "its first line is longer than " + std::to_string(SecretLineMax) + " bytes";
        return std::nullopt;
    }
    return line;
}

} // namespace quillset::cli
