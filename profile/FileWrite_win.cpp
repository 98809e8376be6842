// WriteFileWhole on Windows: write a file beside, then replace the old one with it. A new file
// takes the folder's access list, which in the user's own folders gives it to the user alone.
#include "profile/FileWrite.h"

#include <fstream>
#include <system_error>
#include <windows.h>

namespace quillset {

bool WriteFileWhole(const std::string& path, std::string_view text, bool, std::string& error) {
    const std::string temporary = path + ".part" + std::to_string(GetCurrentProcessId());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.flush();
        if (!file) {
            error = "cannot write " + path;
            DeleteFileA(temporary.c_str());
            return false;
        }
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error =
            "cannot write " + path + ": " + std::system_category().message(static_cast<int>(GetLastError()));
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace quillset
