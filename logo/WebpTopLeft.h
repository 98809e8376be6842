#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

namespace quillset {

// The top-left part of a WebP picture, decoded by the same library as Qt's decoder and in the same
// way (blue, green, red and alpha into a 32-bit picture with or without alpha, as the file's
// features say), but told to decode only a corner a little larger than the part: the pixels
// nearest its edges are made from their neighbours, which the corner holds too. A lossy picture
// is decoded as far as the corner's rows, in little memory; a lossless one also as far as its
// rows, but its decoder holds every pixel of the picture, as one may refer back to any other. An
// animation or a file with a colour profile is left to Qt's decoder (nothing), which composes the
// one and applies the other.
std::optional<QImage> DecodeWebpTopLeft(const QByteArray& file, QSize part);

} // namespace quillset
