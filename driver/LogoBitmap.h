#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillset {

// A 1-bit logo as the printer stores it: rows of widthBytes bytes, the top row first, the bit
// order already that of the model it was made for.
struct LogoBitmap {
    std::uint8_t widthBytes = 0;
    std::uint8_t rows = 0;
    std::vector<std::uint8_t> bits;
};

// A logo file: x (bytes per row), y (rows), then the bitmap, raw exactly when the file is
// 2 + x * y bytes long, else run-length packed. Nothing when the file holds no storable logo:
// shorter than its header, a zero size (which the printer would take for an erase) or more than
// the printer's logo memory.
std::optional<LogoBitmap> ParseLogoFile(std::span<const std::uint8_t> file);
std::optional<LogoBitmap> ReadLogoFile(const std::string& path);

// The 24 rows of one raster band, starting at row 24 x band; rows past the end of the bitmap are
// blank, so the last band always goes out whole.
std::vector<std::uint8_t> RasterBandData(std::span<const std::uint8_t> bitmap, std::size_t bytesPerRow,
                                         std::size_t band);

} // namespace quillset
