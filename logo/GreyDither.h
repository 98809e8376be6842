#pragma once

#include <cstdint>
#include <vector>

namespace quillset {

// A picture as one value per pixel, row after row, the top row first.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;

    std::uint8_t& At(int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t At(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

// The grey value the printer's conversion has always used, in integers.
constexpr std::uint8_t GreyOf(int red, int green, int blue) {
    return static_cast<std::uint8_t>((117 * blue + 601 * green + 306 * red) >> 10);
}

// Floyd-Steinberg error diffusion to 0 (black) and 255 (white), from the bottom row up, each row
// left to right, so the error flows upwards.
void DitherBottomUp(GreyPicture& picture);

} // namespace quillset
