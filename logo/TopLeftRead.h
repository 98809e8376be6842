#pragma once

#include "logo/PictureSource.h"

#include <QImage>
#include <QImageReader>
#include <QSize>
#include <cstdint>
#include <optional>

namespace quillset {

// The most that reading one picture may take: the memory the decoder holds for it, or for the
// rows of a PNG the bytes inflated. 1 GiB is what any computer the program runs on can give for a
// moment without harm, and far more than a photo needs: of a 100-megapixel JPEG, PNG, BMP, GIF,
// TIFF or lossy WebP only the part the logo keeps is decoded, in a few megabytes (of a progressive
// JPEG every block's coefficients are read, and only which are not zero kept, 8 bytes a block); a
// picture that must be decoded whole (PBM/PGM/PPM, ICO, XPM, an animation, a GIF whose first
// picture does not fill its screen, a TIFF in another orientation, ...) passes it from about 268
// megapixels at 4 bytes a pixel.
constexpr std::uint64_t ReadCeilingBytes = std::uint64_t{1} << 30;

struct TopLeftRead {
    QImage picture;                // null when the file could not be read
    std::optional<QSize> tooLarge; // the picture's size, when reading it would pass the ceiling
};

// The top-left part of at most keep of the picture that the reader is set up for, on a device
// of the source, decoding no more of it than the format allows; the source gives the other looks
// at the file that this takes. A picture that fits in keep is read whole, as it always was.
TopLeftRead ReadTopLeft(QImageReader& reader, const PictureSource& source, QSize keep);

} // namespace quillset
