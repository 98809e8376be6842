#pragma once

#include <string>
#include <string_view>

namespace quillset {

// Writes the text as the file's whole content: into a new file beside it, then put in its place,
// so that a reader never finds half a file and a failed write leaves the old one. An owner-only
// file is created readable by its owner alone before its first byte is written.
bool WriteFileWhole(const std::string& path, std::string_view text, bool ownerOnly, std::string& error);

} // namespace quillset
