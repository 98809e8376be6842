#pragma once

#include "logo/FilePart.h"

#include <QIODevice>
#include <QSize>

namespace quillset {

// The top-left part of a GIF's first picture, as a small GIF of its own.
// A GIF codes its pixels row after row as one stream of LZW codes, so the rows a logo keeps are
// decoded from the first code on and the rest of the stream is never read; an interlaced one holds
// every eighth row first, then the rows between in three more passes, so its stream is decoded
// until the part's rows of the last pass are in, about half of it. The part is coded again for
// the decoder with the file's own colour tables and transparency, one code a pixel. A first
// picture that does not fill the screen, or a stream damaged or cut short before the part's rows,
// is unsuited.

// Reads the file from its start; part is at most the picture's size, as its header gives it.
FilePart CutGifTopLeft(QIODevice& file, QSize part);

} // namespace quillset
