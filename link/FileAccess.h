#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillset {

// Files the programs write and the files they take from the operator.

// Writes the text as the file's whole content: into a new file beside it, on the disk, then put in
// its place and the folder's entry on the disk too, so that a reader never finds half a file, and
// neither a failed write nor a power cut costs the old one. An owner-only file is created readable
// by its owner alone before its first byte is written. A symbolic link at the path is written
// through: the file it names is replaced so, and the link stays. The error names the path and why
// ("cannot write FILE: No space left on device").
bool WriteFileWhole(const std::string& path, std::string_view text, bool ownerOnly, std::string& error);

// The whole content of a regular file of at most maxBytes; nothing, after putting why into error
// ("No such file or directory", "not a regular file", "larger than N bytes"), otherwise. A FIFO, a
// device or a folder is refused without a byte read from it: such a read could wait for ever.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& error);

} // namespace quillset
