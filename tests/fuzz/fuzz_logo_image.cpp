// Image files as the logo page converts them: decoded as their extension names or else by their
// content, cut to the printer's limits, reduced to black and white and packed. The first byte
// of the input picks the file's name and so its extension, so a file can also claim a format it
// is not. The file's bytes are decoded from memory: the same decoders read them as from a file,
// without the system calls that were most of an input's time (only the converter's check that
// the path names a file is not run).
//
// A picture that Qt may decode whole (any format but PNG, whose rows the converter cuts itself
// or leaves to Qt's decoder with its own verdict; the converter's readers of BMP, GIF and TIFF
// parts have a target of their own, fuzz_logo_parts) and whose header claims more than
// HugeDecodeBytes but no more than the converter's ceiling is left out: the converter hands it to Qt's
// decoder as it should, and a few bytes of header then cost the fuzzer up to a gigabyte of memory to clear
// and a good part of a second, time that goes to Qt's code and not to this program's. Pictures above the
// ceiling, which the converter refuses from their header, stay in. For the same reason Qt's own limit, which
// stands for a picture whose header gives no size, is lowered to its least, a megabyte.
//
// GIF files are left out altogether: Qt's GIF decoder allocates and clears a frame of whatever
// size an image descriptor claims, past that limit, so 27 bytes named .gif cost half a gigabyte
// and more than a second. The converter's own steps for a picture decoded whole are the same for
// every format and stay under the fuzzer with the others.
#include "QuietQt.h"
#include "ScratchFolder.h"
#include "logo/LogoImage.h"
#include "logo/PictureSource.h"
#include "logo/TopLeftRead.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

namespace {

constexpr std::array<const char*, 8> Names{"logo.png", "logo.bmp", "logo.pbm", "logo.pgm",
                                           "logo.jpg", "logo.tif", "logo.dat", "logo.tga"};

constexpr int HugeDecodeMiB = 1;
// Four times the largest part kept: the cut of a picture decoded whole still comes up.
constexpr std::uint64_t HugeDecodeBytes = std::uint64_t{4} * 4 * 96 * 64;

// The format Qt guesses for a file of that name, as a reader given the file's path does.
QByteArray FormatOfName(std::string_view name) {
    const std::string_view extension = name.substr(name.rfind('.') + 1);
    if (extension == "jpg")
        return "jpeg";
    if (extension == "tif")
        return "tiff";
    return QByteArray(extension.data(), static_cast<qsizetype>(extension.size()));
}

// A picture that a reader set up as the converter's are would decode whole, and large.
bool HugeWhole(QImageReader& reader) {
    const QSize size = reader.size();
    if (!size.isValid() || reader.format() == "png")
        return false;
    const std::uint64_t bytes = std::uint64_t{4} * static_cast<std::uint64_t>(size.width()) *
                                static_cast<std::uint64_t>(size.height());
    return bytes > HugeDecodeBytes && bytes <= quillset::ReadCeilingBytes;
}

// A file that claims to be a GIF by its first bytes (no name here gives .gif), or a huge picture as its
// content shows or as the format its name gives, the two ways the converter reads it. Every
// reader costs Qt a look through all its decoders, a good part of an input's time, so the reader
// of the name's format is made only where it can see another picture than the content's: where
// the content is a picture of another format, and the name's format has a decoder.
bool LeftOut(const quillset::PictureSource& source, std::string_view content) {
    static const QList<QByteArray> decoders = QImageReader::supportedImageFormats();
    const std::unique_ptr<QIODevice> unnamed = source.Open();
    QImageReader byContent(unnamed.get());
    byContent.setDecideFormatFromContent(true);
    const QByteArray contentFormat = byContent.format();
    if (contentFormat == "gif" || content.starts_with("GIF") || HugeWhole(byContent))
        return true;
    const QByteArray nameFormat = FormatOfName(source.Name().toStdString());
    if (contentFormat.isEmpty() || contentFormat == nameFormat || !decoders.contains(nameFormat))
        return false;
    const std::unique_ptr<QIODevice> named = source.Open();
    QImageReader byName(named.get(), nameFormat);
    return HugeWhole(byName);
}

// The printer's limits, from the rest of byte 0: 96 by 64 dots and smaller, down to 3 by 2, so that
// the cut falls at every place within a byte and a picture both smaller and larger than the
// part kept comes up often. A full printer's picture would cost a millisecond of each input in
// the cut, the dither and the packing, code that a smaller picture runs through the same.
QSize KeptPart(std::uint8_t first) {
    const int step = first / static_cast<int>(Names.size());
    return {96 - 3 * step, 64 - 2 * step};
}

// Qt's decoders of the formats the converter names by extension, besides those built into Qt
// (PNG, BMP, PBM/PGM/PPM, XBM, XPM): a reader that decides by content asks every decoder Qt has
// whether it can read the file, and the others (GIF, left out above, and WebP, MNG, ICNS) only
// cost each input the asking. What the converter does with a picture is the same whichever
// decoder gave it.
const bool OnlyTheNamedDecoders = [] {
    static const quillset::fuzz::ScratchFolder folder("plugins");
    const std::filesystem::path formats = folder.Path() / "imageformats";
    std::filesystem::create_directory(formats);
    const std::filesystem::path system =
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "imageformats";
    for (const char* plugin : {"libqico.so", "libqjpeg.so", "libqtga.so", "libqtiff.so", "libqwbmp.so"}) {
        std::error_code error;
        std::filesystem::create_symlink(system / plugin, formats / plugin, error);
    }
    QCoreApplication::setLibraryPaths({QString::fromStdString(folder.Path().string())});
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const bool limited = (QImageReader::setAllocationLimit(HugeDecodeMiB), true);
    // Qt's decoders warn about most files the fuzzer makes.
    quillset::fuzz::DropQtMessages();
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    const quillset::PictureSource source = quillset::PictureSource::InMemory(
        QByteArray(content.data(), static_cast<qsizetype>(content.size())), Names[data[0] % Names.size()]);
    if (!limited || LeftOut(source, content))
        return 0;
    const QSize Keep = KeptPart(data[0]);
    const auto picture = quillset::LoadLogoImage(source, Keep, [](quillset::LogoMessage) {});
    if (!picture)
        return 0;
    const auto logo = quillset::ConvertLogoPicture(
        *picture, Keep.width(), Keep.height(), quillset::LogoBitOrder::LsbLeft, [](quillset::LogoMessage) {});
    if (!logo)
        return 0;
    if (logo->bits.size() != (logo->rows + quillset::LogoBlankRows) * logo->bytesPerRow)
        std::abort();
    quillset::LogoPicture(*logo);
    return 0;
}
