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
// The file's bytes, as far as any logo file can reach and one byte past it, so that a longer file
// shows as such; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadLogoFileBytes(const std::string& path);

// How a file's size stands to its header. Parsing forgives a packed bitmap that comes out short
// (padded) or long (cut), as the printer's own tools do; a file that is wrong by either is more
// often no logo file at all, such as a picture given in its place, which a caller can refuse.
struct LogoFileSize {
    std::size_t bitmapBytes = 0;   // x * y, as the header gives them
    std::size_t fileBytes = 0;     // as far as it was read
    std::size_t unpackedBytes = 0; // what the bytes after the header stand for, packed
    bool raw = false;              // 2 + x * y bytes long
    bool dataLeft = false;         // bytes left after the packed bitmap was whole

    // Raw, or packed data that give the whole bitmap and end with it (a last run may run over).
    bool Fits() const { return raw || (unpackedBytes >= bitmapBytes && !dataLeft); }
};
// Nothing for a file shorter than its header.
std::optional<LogoFileSize> MeasureLogoFile(std::span<const std::uint8_t> file);

// The 24 rows of one raster band, starting at row 24 x band; rows past the end of the bitmap are
// blank, so the last band always goes out whole.
std::vector<std::uint8_t> RasterBandData(std::span<const std::uint8_t> bitmap, std::size_t bytesPerRow,
                                         std::size_t band);

} // namespace quillset
