// Image files as the logo page converts them: decoded as their extension names or else by their
// content, cut to the printer's limits, reduced to black and white and packed. The first byte
// of the input picks the extension, so a file can also claim a format it is not.
//
// A picture that Qt must decode whole (any format but PNG, whose rows the converter cuts itself)
// and whose header claims more than HugeDecodeBytes but no more than the converter's ceiling is
// left out: the converter hands it to Qt's decoder as it should, and a few bytes of header then
// cost the fuzzer up to a gigabyte of memory to clear and a good part of a second, time that goes
// to Qt's code and not to this program's. Pictures above the ceiling, which the converter refuses
// from their header, stay in. For the same reason Qt's own limit, which stands for a picture whose
// header gives no size, is lowered to that much.
//
// GIF files are left out altogether: Qt's GIF decoder allocates and clears a frame of whatever
// size an image descriptor claims, past that limit, so 27 bytes named .gif cost half a gigabyte
// and more than a second. The converter's own steps for a picture decoded whole are the same for
// every format and stay under the fuzzer with the others.
#include "ScratchFolder.h"
#include "logo/LogoImage.h"
#include "logo/TopLeftRead.h"

#include <QImageReader>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::array<const char*, 8> Extensions{".png", ".bmp", ".pbm", ".pgm",
                                                ".jpg", ".tif", ".dat", ".tga"};

// The one file, rewritten for every input in a scratch folder: the converter takes a path, as the
// page gives it the operator's choice.
std::string WriteInput(const std::uint8_t* data, std::size_t size) {
    static const quillset::fuzz::ScratchFolder folder("image");
    const std::string path =
        (folder.Path() / (std::string("logo") + Extensions[data[0] % Extensions.size()])).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1)
        std::abort();
    std::fclose(file);
    return path;
}

constexpr int HugeDecodeMiB = 1;
constexpr std::uint64_t HugeDecodeBytes = std::uint64_t{HugeDecodeMiB} << 20;

// A file that claims to be a GIF, by its name or by its first bytes.
bool LeftOut(const std::string& path, std::string_view content) {
    QImageReader reader(QString::fromStdString(path));
    if (reader.format() == "gif" || content.starts_with("GIF"))
        return true;
    const QSize size = reader.size();
    if (!size.isValid() || reader.format() == "png")
        return false;
    const std::uint64_t bytes = std::uint64_t{4} * static_cast<std::uint64_t>(size.width()) *
                                static_cast<std::uint64_t>(size.height());
    return bytes > HugeDecodeBytes && bytes <= quillset::ReadCeilingBytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const bool limited = (QImageReader::setAllocationLimit(HugeDecodeMiB), true);
    const std::string path = WriteInput(data, size);
    if (!limited || LeftOut(path, {reinterpret_cast<const char*>(data + 1), size - 1}))
        return 0;
    const auto logo =
        quillset::ConvertLogoImage(QString::fromStdString(path), 384, 240, quillset::LogoBitOrder::LsbLeft,
                                   [](quillset::LogoMessage) {});
    if (!logo)
        return 0;
    if (logo->bits.size() != (logo->rows + quillset::LogoBlankRows) * logo->bytesPerRow)
        std::abort();
    quillset::LogoPicture(*logo);
    return 0;
}
