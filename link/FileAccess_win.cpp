// Whole-file writes and regular-file reads on Windows: write a file beside, flush it to the disk,
// then replace the old one with it, written through. A new file takes the folder's access list,
// which in the user's own folders gives it to the user alone.
#include "link/FileAccess.h"

#include <algorithm>
#include <system_error>
#include <windows.h>

namespace quillset {

namespace {

std::string SystemText() {
    return std::system_category().message(static_cast<int>(GetLastError()));
}

bool WriteAll(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

} // namespace

bool WriteFileWhole(const std::string& path, std::string_view text, bool, std::string& error) {
    const std::string temporary = path + ".part" + std::to_string(GetCurrentProcessId());
    const HANDLE file =
        CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create " + temporary + ": " + SystemText();
        return false;
    }
    const bool written = WriteAll(file, text) && FlushFileBuffers(file);
    if (!written)
        error = "cannot write " + path + ": " + SystemText();
    CloseHandle(file);
    if (!written) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot write " + path + ": " + SystemText();
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                           std::string& error) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = SystemText();
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = "not a regular file";
    } else {
        text.emplace();
        std::string chunk(4096, '\0');
        DWORD got = 0;
        while (ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got > 0) {
            text->append(chunk.data(), got);
            if (text->size() > maxBytes) {
                error = "larger than " + std::to_string(maxBytes) + " bytes";
                text.reset();
                break;
            }
        }
    }
    CloseHandle(file);
    return text;
}

} // namespace quillset
