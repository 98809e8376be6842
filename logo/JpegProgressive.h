#pragma once

#include "logo/FilePart.h"

#include <QIODevice>
#include <QSize>
#include <cstdint>

namespace quillset {

// The top-left part of a progressive JPEG, as a JPEG of one scan of its own. A progressive JPEG
// sends the coefficients of every block of the picture in several scans, each a band of them or one
// more bit of them, so a decoder gathers all of them before its first row comes out. Here every
// scan is read through, but only the blocks of the part (and one row and column of blocks more, for
// the colours its edge pixels take from their neighbours) keep their coefficients; of the others
// only which coefficients are not zero is kept, as the scans that refine them need to know it.
// The part's coefficients go to the decoder in one scan, with the file's own quantisation tables
// and sampling, so that it gives exactly the pixels it would have given there in the whole
// picture. Only 8-bit Huffman-coded files whose scans send every bit of every coefficient are
// taken (a decoder smooths the blocks of a file that leaves some out); a file of one scan, or of
// any other kind, is unsuited.
//
// Reads the file from its start; part is at most the picture's size, as its header gives it; the
// ceiling bounds what is kept of every block, 8 bytes each.
FilePart CutProgressiveJpegTopLeft(QIODevice& file, QSize part, std::uint64_t ceilingBytes);

} // namespace quillset
