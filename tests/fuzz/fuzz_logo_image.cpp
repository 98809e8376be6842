// Image files as the logo page converts them: decoded as their extension names or else by their
// content, cut to the printer's limits, reduced to black and white and packed. The first byte
// of the input picks the file's name and so its extension, so a file can also claim a format it
// is not. The file's bytes are decoded from memory: the same decoders read them as from a file,
// without the system calls that were most of an input's time (a path is only checked for being
// a file before that).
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
#include "logo/LogoImage.h"
#include "logo/PictureSource.h"
#include "logo/TopLeftRead.h"

#include <QBuffer>
#include <QImageReader>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

constexpr std::array<const char*, 8> Names{"logo.png", "logo.bmp", "logo.pbm", "logo.pgm",
                                           "logo.jpg", "logo.tif", "logo.dat", "logo.tga"};

constexpr int HugeDecodeMiB = 1;
constexpr std::uint64_t HugeDecodeBytes = std::uint64_t{HugeDecodeMiB} << 20;

// The format Qt guesses for a file of that name, as a reader given the file's path does.
QByteArray FormatOfName(std::string_view name) {
    const std::string_view extension = name.substr(name.rfind('.') + 1);
    if (extension == "jpg")
        return "jpeg";
    if (extension == "tif")
        return "tiff";
    return QByteArray(extension.data(), static_cast<qsizetype>(extension.size()));
}

// A file that claims to be a GIF, by its name or by its first bytes.
bool LeftOut(const quillset::PictureSource& source, std::string_view content) {
    const std::unique_ptr<QIODevice> file = source.Open();
    QImageReader reader(file.get(), FormatOfName(source.Name().toStdString()));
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
    // Qt's decoders warn about most files the fuzzer makes, and writing the warnings cost more
    // than the decoding.
    static const QtMessageHandler quiet =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static_cast<void>(quiet);
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    const quillset::PictureSource source = quillset::PictureSource::InMemory(
        QByteArray(content.data(), static_cast<qsizetype>(content.size())), Names[data[0] % Names.size()]);
    if (!limited || LeftOut(source, content))
        return 0;
    constexpr QSize Keep(384, 240);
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
