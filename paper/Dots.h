#pragma once

#include <cstdint>
#include <vector>

namespace quillset::paper {

// A rectangle of print-head dots, each black or white: a glyph, a barcode symbol, a logo.
class Dots {
public:
    Dots() = default;
    Dots(int width, int height) : width_(width), height_(height), dots_(std::size_t(width) * height, 0) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    // Outside the rectangle every dot is white.
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && dots_[Index(x, y)] != 0;
    }
    void Set(int x, int y, bool black = true) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            dots_[Index(x, y)] = black ? 1 : 0;
    }

    // Each dot becomes a block of horizontal x vertical dots.
    Dots Scaled(int horizontal, int vertical) const;
    // A second impression one dot to the right, as the head does for bold.
    Dots Emboldened() const;
    // Rows lean to the right, the top row the most.
    Dots Slanted() const;
    // A quarter turn clockwise.
    Dots TurnedRight() const;
    Dots TurnedHalf() const;

private:
    std::size_t Index(int x, int y) const { return std::size_t(y) * width_ + x; }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> dots_;
};

} // namespace quillset::paper
