#pragma once

#include <QIODevice>
#include <cstdint>
#include <optional>

namespace quillset {

// What a JPEG decoder holds for the whole picture, however few of its rows are asked for. A file
// coded in several scans (progressive, or a first scan that leaves components out) is gathered
// as the coefficients of every block, 64 of 2 bytes each, before its first row comes out; a file
// of one scan is decoded as it is read and needs nothing of the kind (0). Reads the header from
// the file's start up to the first scan; nothing when it cannot follow it.
std::optional<std::uint64_t> JpegWholePictureBytes(QIODevice& file);

} // namespace quillset
