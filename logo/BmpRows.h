#pragma once

#include "logo/FilePart.h"

#include <QIODevice>
#include <QSize>

namespace quillset {

// The top-left part of a BMP file, as a small BMP of its own. An
// uncompressed BMP keeps every row at a known place (bottom-up or top-down, each row padded to 4
// bytes), so only the rows a logo keeps are read, and of each only its first bytes. The part keeps
// the file's own headers, bit masks and colour table. A run-length encoded BMP (4 or
// 8 bits) is read from its start to its end, as its rows can sit anywhere, and its pixels are
// placed as the decoder places them; only those the logo keeps are held, and the part goes to
// the decoder uncompressed with the file's colour table.

// Reads the file from its start; part is at most the picture's size, as its header gives it.
FilePart CutBmpTopLeft(QIODevice& file, QSize part);

} // namespace quillset
