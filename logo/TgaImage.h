#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>

namespace quillset {

// Targa pictures as common tools write them: colour-mapped, true-colour and grey (image types 1,
// 2 and 3), each also run-length encoded (9, 10 and 11); 8-bit grey, grey with alpha, 15, 16, 24
// and 32-bit colour, 8 or 16-bit indexes into a map of 15 to 32-bit entries; rows stored bottom-up
// or top-down, left to right or right to left; with or without the TrueVision 2.0 footer, which
// holds nothing a logo needs.
//
// Reads from the file's start and gives the top-left part of at most keep, in ARGB32; the rest of
// the picture is passed over, so a picture of any size takes no more memory than that part. A null
// picture for a file that is none of these, or ends before its last pixel.
QImage ReadTgaTopLeft(QIODevice& file, QSize keep);

} // namespace quillset
