// Logo files and raster bands: pure byte work, no printer traffic.
#include "driver/LogoBitmap.h"

#include "driver/LogoPaperTables.h"

#include <algorithm>
#include <fstream>

namespace quillset {

namespace {

constexpr std::size_t LogoFileHeader = 2;
// Bytes 0x00 to 0xC0 are literals; 0xC1 to 0xFF are runs of (byte - 0xC0) copies of the next byte.
constexpr std::uint8_t LastLiteral = 0xC0;
// No packed file needs more than two bytes for every bitmap byte of the largest logo.
constexpr std::size_t LogoFileReadMax = LogoFileHeader + 2 * 255 * 255;

std::vector<std::uint8_t> Unpack(std::span<const std::uint8_t> packed, std::size_t size) {
    std::vector<std::uint8_t> bits;
    bits.reserve(size);
    for (std::size_t i = 0; i < packed.size() && bits.size() < size; ++i) {
        const std::uint8_t byte = packed[i];
        if (byte <= LastLiteral) {
            bits.push_back(byte);
            continue;
        }
        // A run byte that ends the file has no value to repeat.
        if (++i == packed.size())
            break;
        const std::size_t copies = std::min<std::size_t>(byte - LastLiteral, size - bits.size());
        bits.insert(bits.end(), copies, packed[i]);
    }
    bits.resize(size, 0x00);
    return bits;
}

} // namespace

std::optional<LogoBitmap> ParseLogoFile(std::span<const std::uint8_t> file) {
    if (file.size() < LogoFileHeader)
        return std::nullopt;
    LogoBitmap logo{file[0], file[1], {}};
    const std::size_t size = std::size_t{logo.widthBytes} * logo.rows;
    if (size == 0 || size > LogoBitmapMax)
        return std::nullopt;
    const std::span<const std::uint8_t> body = file.subspan(LogoFileHeader);
    if (body.size() == size)
        logo.bits.assign(body.begin(), body.end());
    else
        logo.bits = Unpack(body, size);
    return logo;
}

std::optional<std::vector<std::uint8_t>> ReadLogoFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // A longer file cannot be raw, and its packed bitmap ends before this point.
    std::vector<std::uint8_t> file(LogoFileReadMax + 1);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (in.bad())
        return std::nullopt;
    file.resize(static_cast<std::size_t>(in.gcount()));
    return file;
}

std::optional<LogoBitmap> ReadLogoFile(const std::string& path) {
    const std::optional<std::vector<std::uint8_t>> file = ReadLogoFileBytes(path);
    return file ? ParseLogoFile(*file) : std::nullopt;
}

std::optional<LogoFileSize> MeasureLogoFile(std::span<const std::uint8_t> file) {
    if (file.size() < LogoFileHeader)
        return std::nullopt;
    LogoFileSize size;
    size.bitmapBytes = std::size_t{file[0]} * file[1];
    size.fileBytes = file.size();
    size.raw = file.size() == LogoFileHeader + size.bitmapBytes;
    const std::span<const std::uint8_t> packed = file.subspan(LogoFileHeader);
    for (std::size_t i = 0; i < packed.size(); ++i) {
        if (size.unpackedBytes >= size.bitmapBytes) {
            size.dataLeft = true;
            break;
        }
        const std::uint8_t byte = packed[i];
        // A run byte that ends the file stands for nothing.
        if (byte > LastLiteral && ++i == packed.size())
            break;
        size.unpackedBytes += byte > LastLiteral ? byte - LastLiteral : 1u;
    }
    return size;
}

std::vector<std::uint8_t> RasterBandData(std::span<const std::uint8_t> bitmap, std::size_t bytesPerRow,
                                         std::size_t band) {
    std::vector<std::uint8_t> data(RasterBandRows * bytesPerRow, 0x00);
    const std::size_t start = band * RasterBandRows * bytesPerRow;
    if (start < bitmap.size()) {
        const std::size_t count = std::min(data.size(), bitmap.size() - start);
        std::copy_n(bitmap.begin() + static_cast<std::ptrdiff_t>(start), count, data.begin());
    }
    return data;
}

} // namespace quillset
