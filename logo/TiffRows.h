#pragma once

#include "logo/FilePart.h"

#include <QIODevice>
#include <QSize>
#include <cstdint>

namespace quillset {

// The top part of a TIFF's first picture, as a small TIFF of its own. A TIFF keeps its rows in
// strips (or in tiles) that each decode on their own, found through the directory's table of their
// places, so the part is a file of the same directory with only the strips (or tiles) that hold the
// part's rows (and, of tiles, the part's columns): the same compression, predictor, samples,
// colour map and profile, each strip as the file holds it. A strip longer than the part is
// decoded only as far as the part's rows, except a JPEG strip, which is decoded whole. The rows of
// an uncompressed picture sit at known places in its strips: of each of the part's rows only its
// first bytes are read, however long the strips are. Only a classic TIFF in its first orientation
// is taken, with a compression that decodes row after row; any other is unsuited.
//
// Reads the file from its start; part is at most the picture's size, as its header gives it; the
// ceiling bounds the bytes the part's strips decode into, at 4 bytes a pixel or more.
FilePart CutTiffTopLeft(QIODevice& file, QSize part, std::uint64_t ceilingBytes);

} // namespace quillset
