#pragma once

#include "logo/FilePart.h"

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <cstdint>

namespace quillset {

// The top-left part of a PNG file, as a small PNG of its own. A PNG keeps
// its rows top first and filters each one against the row above and the bytes to its left only,
// so the rows a logo keeps can be inflated and unfiltered without the rest of the file, and the
// columns past the part are never needed. An interlaced PNG holds seven passes one after the
// other, each a small picture of every few pixels of every few rows filtered on its own: every
// pass before the seventh is inflated to its end, as the data runs on from one to the next, but of
// each only the first bytes of the rows the part needs are kept and unfiltered, and the seventh is
// read as far as the part's rows. The part is written back plain and unfiltered with the file's
// own header fields, palette, transparency and colour space. A file with critical chunks this
// reader does not know is unsuited.

// Reads from the file's start. part is at most the picture's size, as its header gives it; the
// ceiling bounds the bytes inflated (the rows of the part, at the picture's full width, and with
// interlacing the passes before the last it needs).
FilePart CutPngTopLeft(QIODevice& file, QSize part, std::uint64_t ceilingBytes);

} // namespace quillset
