// Image files to the printer's 1-bit logo: decode, cut, dither, pack.
#include "logo/LogoImage.h"

#include "logo/GreyDither.h"
#include "logo/TgaImage.h"
#include "logo/TopLeftRead.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <utility>

namespace quillset {

namespace {

// The window's context, where its own texts are translated.
constexpr const char* MessageContext = "quillset::TMainF";
constexpr std::array<const char*, 4> LogoMessageTexts{
    QT_TRANSLATE_NOOP("quillset::TMainF", "Image loaded"),
    QT_TRANSLATE_NOOP("quillset::TMainF", "Image load failed!"),
    QT_TRANSLATE_NOOP("quillset::TMainF", "Image too big!!"),
    QT_TRANSLATE_NOOP("quillset::TMainF", "the picture is too large to read: %1 x %2"),
};

constexpr std::array<std::string_view, 2> WideModels{"KVD-730", "SQT-90"};
constexpr std::array<std::string_view, 2> MsbFirstModels{"KVD-630", "RT-48"};
constexpr LogoLimits WideLimits{576, 248, LogoBitOrder::MsbLeft};
constexpr LogoLimits MsbFirstLimits{384, 240, LogoBitOrder::MsbLeft};
constexpr LogoLimits OtherLimits{384, 240, LogoBitOrder::LsbLeft};

template <std::size_t N>
bool ContainsAny(std::string_view name, const std::array<std::string_view, N>& marks) {
    return std::any_of(marks.begin(), marks.end(),
                       [&](std::string_view mark) { return name.find(mark) != std::string_view::npos; });
}

// The decoder's format for each extension that names one; the others go by content.
struct ExtensionFormat {
    const char* extension;
    const char* format;
};
constexpr std::array<ExtensionFormat, 12> ExtensionFormats{{
    {"bmp", "bmp"},
    {"gif", "gif"},
    {"jpg", "jpeg"},
    {"png", "png"},
    {"ico", "ico"},
    {"tif", "tiff"},
    {"tiff", "tiff"},
    {"tga", "tga"},
    {"pcx", "pcx"},
    {"wbmp", "wbmp"},
    {"wmf", "wmf"},
    {"emf", "emf"},
}};

// From the last dot of the file's own name: a dot in a folder name is no extension.
QByteArray FormatOfExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot + 1).toLower();
    for (const ExtensionFormat& row : ExtensionFormats)
        if (extension == QLatin1String(row.extension))
            return row.format;
    return {};
}

// Qt's Targa reader takes only uncompressed true-colour files with the TrueVision 2.0 footer, not
// the grey, colour-mapped and run-length encoded files that common tools write.
TopLeftRead DecodeTga(const PictureSource& source, QSize keep) {
    const std::unique_ptr<QIODevice> file = source.Open();
    if (!file)
        return {};
    return {ReadTgaTopLeft(*file, keep), std::nullopt};
}

TopLeftRead DecodeAs(const PictureSource& source, const QByteArray& format, QSize keep) {
    if (format == "tga")
        return DecodeTga(source, keep);
    const std::unique_ptr<QIODevice> file = source.Open();
    if (!file)
        return {};
    QImageReader reader(file.get(), format);
    reader.setAutoDetectImageFormat(false);
    return ReadTopLeft(reader, source, keep);
}

TopLeftRead DecodeByContent(const PictureSource& source, QSize keep) {
    const std::unique_ptr<QIODevice> file = source.Open();
    if (!file)
        return {};
    QImageReader reader(file.get());
    reader.setDecideFormatFromContent(true);
    return ReadTopLeft(reader, source, keep);
}

// By the extension's format first, then by content. A file too large as the format its name gives
// may still read as another; when it does not, the size is what the operator needs to hear.
TopLeftRead Decode(const PictureSource& source, QSize keep) {
    TopLeftRead read;
    const QByteArray format = FormatOfExtension(source.Name());
    if (!format.isEmpty())
        read = DecodeAs(source, format, keep);
    if (read.picture.isNull()) {
        TopLeftRead byContent = DecodeByContent(source, keep);
        if (!byContent.picture.isNull() || byContent.tooLarge || !read.tooLarge)
            read = std::move(byContent);
    }
    return read;
}

// The picture's grey values; a transparent part counts as the white of the paper.
GreyPicture GreyValues(const QImage& picture) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    GreyPicture grey{argb.width(), argb.height(), std::vector<std::uint8_t>(argb.width() * argb.height())};
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            const auto onWhite = [alpha](int channel) {
                return (channel * alpha + 255 * (255 - alpha)) / 255;
            };
            grey.At(x, y) = GreyOf(onWhite(qRed(line[x])), onWhite(qGreen(line[x])), onWhite(qBlue(line[x])));
        }
    }
    return grey;
}

// A 1-bit picture is taken as it stands, by the blue of each pixel's colour.
GreyPicture BlueValues(const QImage& picture) {
    GreyPicture blue{picture.width(), picture.height(),
                     std::vector<std::uint8_t>(picture.width() * picture.height())};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            blue.At(x, y) = static_cast<std::uint8_t>(qBlue(picture.pixel(x, y)));
    return blue;
}

GreyPicture BlackAndWhite(const QImage& picture) {
    if (picture.depth() == 1)
        return BlueValues(picture);
    GreyPicture grey = GreyValues(picture);
    DitherBottomUp(grey);
    return grey;
}

// After the reduction a dot is black when the blue of its colour is below this.
constexpr int DarkBelow = 128;

// The bit of column x within its byte.
std::uint8_t DotBit(int x, LogoBitOrder order) {
    const int shift = x % 8;
    return static_cast<std::uint8_t>(order == LogoBitOrder::MsbLeft ? 0x80 >> shift : 0x01 << shift);
}

ConvertedLogo Pack(const GreyPicture& dots, std::size_t bytesPerRow, LogoBitOrder order) {
    ConvertedLogo logo{dots.width, bytesPerRow, static_cast<std::size_t>(dots.height), order,
                       std::vector<std::uint8_t>((dots.height + LogoBlankRows) * bytesPerRow, 0x00)};
    for (int y = 0; y < dots.height; ++y)
        for (int x = 0; x < dots.width; ++x)
            if (dots.At(x, y) < DarkBelow)
                logo.bits[y * bytesPerRow + x / 8] |= DotBit(x, order);
    return logo;
}

} // namespace

QString LogoMessageText(LogoMessage message) {
    const QString text =
        QCoreApplication::translate(MessageContext, LogoMessageTexts[static_cast<std::size_t>(message.kind)]);
    if (message.kind == LogoMessage::TooLarge)
        return text.arg(message.picture.width()).arg(message.picture.height());
    return text;
}

bool LogoMessageIsError(LogoMessage message) {
    return message.kind != LogoMessage::Loaded;
}

LogoLimits LogoLimitsFor(std::string_view printerName) {
    if (ContainsAny(printerName, WideModels))
        return WideLimits;
    if (ContainsAny(printerName, MsbFirstModels))
        return MsbFirstLimits;
    return OtherLimits;
}

std::optional<QImage> LoadLogoImage(const QString& path, QSize keep, const LogoReport& report) {
    // A missing file would only have the decoder complain twice on the console.
    if (!path.contains(QLatin1Char('.')) || !QFileInfo(path).isFile()) {
        report(LogoMessage::LoadFailed);
        return std::nullopt;
    }
    return LoadLogoImage(PictureSource::InFile(path), keep, report);
}

std::optional<QImage> LoadLogoImage(const PictureSource& source, QSize keep, const LogoReport& report) {
    const TopLeftRead read = Decode(source, keep.expandedTo(QSize(1, 1)));
    if (read.tooLarge) {
        report({LogoMessage::TooLarge, *read.tooLarge});
        return std::nullopt;
    }
    if (read.picture.isNull()) {
        report(LogoMessage::LoadFailed);
        return std::nullopt;
    }
    report(LogoMessage::Loaded);
    return read.picture;
}

std::optional<ConvertedLogo> ConvertLogoPicture(const QImage& picture, int widthLimit, int rowLimit,
                                                LogoBitOrder order, const LogoReport& report) {
    // Cut, never scaled: the printer prints dots as they are.
    const QImage cut =
        picture.copy(0, 0, std::min(picture.width(), widthLimit), std::min(picture.height(), rowLimit));
    const std::size_t bytesPerRow = (static_cast<std::size_t>(cut.width()) + 7) / 8;
    if (bytesPerRow * cut.height() > LogoImageMaxBytes) {
        report(LogoMessage::TooBig);
        return std::nullopt;
    }
    return Pack(BlackAndWhite(cut), bytesPerRow, order);
}

std::optional<ConvertedLogo> ConvertLogoImage(const QString& path, int widthLimit, int rowLimit,
                                              LogoBitOrder order, const LogoReport& report) {
    const std::optional<QImage> picture = LoadLogoImage(path, QSize(widthLimit, rowLimit), report);
    if (!picture)
        return std::nullopt;
    return ConvertLogoPicture(*picture, widthLimit, rowLimit, order, report);
}

QImage LogoPicture(const ConvertedLogo& logo) {
    QImage picture(logo.widthDots, static_cast<int>(logo.rows), QImage::Format_Mono);
    picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    picture.fill(0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (logo.bits[y * logo.bytesPerRow + x / 8] & DotBit(x, logo.order))
                picture.setPixel(x, y, 1);
    return picture;
}

} // namespace quillset
