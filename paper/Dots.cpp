/*
 * Builds changed copies of a dot rectangle: enlarged, bold, slanted or turned. Each method reads
 * through At and writes through Set, whose bounds checks let the loops run past an edge, and the
 * source is left as it was.
 */
#include "paper/Dots.h"

namespace quillset::paper {

namespace {

// One dot of slant for every this many rows.
constexpr int SlantRows = 4;

} // namespace

Dots Dots::Scaled(int horizontal, int vertical) const {
    Dots scaled(width_ * horizontal, height_ * vertical);
    for (int y = 0; y < scaled.height_; ++y)
        for (int x = 0; x < scaled.width_; ++x)
            scaled.Set(x, y, At(x / horizontal, y / vertical));
    return scaled;
}

Dots Dots::Emboldened() const {
    Dots bold = *this;
    for (int y = 0; y < height_; ++y)
        for (int x = 1; x < width_; ++x)
            if (At(x - 1, y))
                bold.Set(x, y);
    return bold;
}

Dots Dots::Slanted() const {
    Dots slanted(width_, height_);
    for (int y = 0; y < height_; ++y) {
        // The second term centres the lean: at height 24 the top row moves 3 right and the bottom
        // row 2 left. Dots pushed outside the width are lost.
        const int shift = (height_ - 1 - y) / SlantRows - (height_ - 1) / (2 * SlantRows);
        for (int x = 0; x < width_; ++x)
            slanted.Set(x + shift, y, At(x, y));
    }
    return slanted;
}

Dots Dots::TurnedRight() const {
    Dots turned(height_, width_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            turned.Set(height_ - 1 - y, x, At(x, y));
    return turned;
}

Dots Dots::TurnedHalf() const {
    Dots turned(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            turned.Set(width_ - 1 - x, height_ - 1 - y, At(x, y));
    return turned;
}

} // namespace quillset::paper
