/*
 * Generates a test picture, stores it in a chosen image format and times how long quillset-cli and
 * ImageMagick's convert take to turn that file into a 1-bit logo. RunConversion drives the whole
 * path: it writes the file, runs both programs on it as separate processes and deletes it again.
 * The name of the convert program is the one piece of shared state; UseConvert replaces it, so it
 * has to be called before the version check and the conversions it should affect.
 */
#include "bench/Images.h"

#include "logo/TestPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quillset::bench {

namespace {

// Five minutes, in milliseconds, as QProcess counts its waits.
constexpr int ConvertTimeoutMs = 300000;
constexpr int LogoWidthDots = 384; // a KVD-630's logo
constexpr int LogoRows = 240;

// Returns a reference to the function's static string, which lets UseConvert assign through it
// while the other callers read the current value.
QString& ConvertProgram() {
    static QString program = QStringLiteral("convert");
    return program;
}

// convert's way of the logo's conversion: cut, grey, Floyd-Steinberg, 1 bit.
QStringList MagickArguments(const QString& path, const QString& output) {
    // The crop argument becomes 384x240+0+0, the top left corner of the picture. +repage then
    // drops the canvas offset and size that a crop leaves behind, and convert picks the output
    // format from the extension of the output path.
    return {path,
            QStringLiteral("-crop"),
            QStringLiteral("%1x%2+0+0").arg(LogoWidthDots).arg(LogoRows),
            QStringLiteral("+repage"),
            QStringLiteral("-colorspace"),
            QStringLiteral("Gray"),
            QStringLiteral("-dither"),
            QStringLiteral("FloydSteinberg"),
            QStringLiteral("-monochrome"),
            output};
}

bool Written(const QString& path, const QImage& picture, const char* format, bool progressive = false) {
    QImageWriter writer(path, format);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(picture);
}

// 256 colours of 3 bits of red, 3 of green and 2 of blue, each pixel the nearest below.
bool WriteGif(const QString& path, const QImage& picture) {
    std::vector<QRgb> colours;
    // The index i holds red in bits 7 to 5, green in bits 4 to 2 and blue in bits 1 and 0, and
    // each part is stretched to 0..255. The pixel function below packs its index in the same
    // layout, so the two must change together.
    for (int i = 0; i < 256; ++i)
        colours.push_back(qRgb(((i >> 5) & 7) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 255 / 3));
    return test::WriteGif(
        path, test::GifLayout(picture.width(), picture.height()), colours, [&](int x, int y) {
            // The cast needs a picture of 32 bits a pixel, as MakePicture creates. A pixel of red
            // 200, green 100 and blue 50 gives 6, 3 and 0, so the index is 192 + 12 + 0 = 204,
            // whose palette entry is 218, 109, 0.
            const QRgb colour = reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x];
            return (qRed(colour) >> 5) << 5 | (qGreen(colour) >> 5) << 2 | qBlue(colour) >> 6;
        });
}

// ImageMagick writes the interlaced PNG from the raw pixels.
bool WriteInterlacedPng(const QString& path, const QImage& picture) {
    const QString raw = path + QStringLiteral(".ppm");
    bool written = picture.save(raw, "PPM");
    if (written) {
        QProcess convert;
        convert.start(ConvertProgram(), {raw, QStringLiteral("-interlace"), QStringLiteral("PNG"), path});
        // waitForFinished is false when convert could not start or ran out of time, so its exit is
        // looked at only once it has ended. A crash counts as a failure whatever the exit code.
        written = convert.waitForFinished(ConvertTimeoutMs) && convert.exitStatus() == QProcess::NormalExit &&
                  convert.exitCode() == 0;
    }
    // The raw copy goes on success and failure alike; a failed save may have left part of it.
    QFile::remove(raw);
    return written;
}

// Both JPEG kinds share one extension, as do both PNG kinds, so the file name alone does not tell
// them apart.
const char* Extension(PictureKind kind) {
    switch (kind) {
    case PictureKind::BaselineJpeg:
    case PictureKind::ProgressiveJpeg:
        return "jpg";
    case PictureKind::Png:
    case PictureKind::InterlacedPng:
        return "png";
    case PictureKind::Bmp:
        return "bmp";
    case PictureKind::Tiff:
        return "tif";
    case PictureKind::Gif:
        return "gif";
    case PictureKind::WebP:
        return "webp";
    }
    return "";
}

bool WritePicture(const QString& path, const QImage& picture, PictureKind kind) {
    switch (kind) {
    case PictureKind::BaselineJpeg:
        return Written(path, picture, "jpeg");
    case PictureKind::ProgressiveJpeg:
        return Written(path, picture, "jpeg", true);
    case PictureKind::Png:
        return Written(path, picture, "png");
    case PictureKind::InterlacedPng:
        return WriteInterlacedPng(path, picture);
    case PictureKind::Bmp:
        return Written(path, picture, "bmp");
    case PictureKind::Tiff:
        return Written(path, picture, "tiff");
    case PictureKind::Gif:
        return WriteGif(path, picture);
    case PictureKind::WebP:
        return Written(path, picture, "webp");
    }
    // A value outside the enumeration counts as a failed write, which RunConversion reports as a
    // problem.
    return false;
}

} // namespace

const char* PictureKindName(PictureKind kind) {
    switch (kind) {
    case PictureKind::BaselineJpeg:
        return "JPEG";
    case PictureKind::ProgressiveJpeg:
        return "progressive JPEG";
    case PictureKind::Png:
        return "PNG";
    case PictureKind::InterlacedPng:
        return "interlaced PNG";
    case PictureKind::Bmp:
        return "BMP";
    case PictureKind::Tiff:
        return "TIFF";
    case PictureKind::Gif:
        return "GIF";
    case PictureKind::WebP:
        return "WebP";
    }
    return "";
}

QImage MakePicture(int width, int height) {
    // Four bytes a pixel, which the QRgb casts here and in WriteGif rely on.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int shade = (x * 255) / width;
            const int detail = static_cast<int>(40.0 * std::sin(x * 0.05) * std::cos(y * 0.07));
            // The unsigned product wraps at 32 bits and the shift keeps its top 5 bits, so the
            // noise lies in 0..31. It depends on x and y alone, which makes the picture the same
            // at every run.
            const int noise =
                static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u) >> 27);
            // qRgb keeps just the low 8 bits of each part, so a sum of 300 would wrap to 44
            // without the clamp. At x = 0, y = 0 the detail and the noise are both 0 and the pixel
            // is 0, 0, 128.
            row[x] = qRgb(std::clamp(shade + detail + noise, 0, 255),
                          std::clamp((y * 255) / height + noise, 0, 255), std::clamp(128 + detail, 0, 255));
        }
    }
    return picture;
}

void UseConvert(const QString& program) {
    ConvertProgram() = program;
}

QString ImageMagickVersion() {
    QProcess convert;
    convert.start(ConvertProgram(), {QStringLiteral("-version")});
    // A program that cannot start gives an empty version, which RunConversion takes as having no
    // ImageMagick.
    if (!convert.waitForFinished(ConvertTimeoutMs))
        return {};
    const QString first =
        QString::fromLocal8Bit(convert.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    const QString prefix = QStringLiteral("Version: ImageMagick");
    // The prefix test turns away another program that goes by the same name. Of an accepted line,
    // the part after "Version: " is returned, beginning with "ImageMagick".
    return first.startsWith(prefix) ? first.section(QStringLiteral("Version: "), 1) : QString();
}

ConversionRow RunConversion(const QString& folder, const QImage& picture, PictureKind kind, int runs) {
    ConversionRow row;
    row.picture =
        QStringLiteral("%1 x %2 %3").arg(picture.width()).arg(picture.height()).arg(PictureKindName(kind));
    // The names in the folder are fixed, so two conversions must not share a folder at the same
    // time.
    const QString path = QStringLiteral("%1/picture.%2").arg(folder, Extension(kind));
    if (!WritePicture(path, picture, kind)) {
        row.problem = QStringLiteral("the file could not be written");
        QFile::remove(path);
        return row;
    }
    row.fileBytes = QFileInfo(path).size();
    row.ours = RunRepeatedly(runs, QStringLiteral(QUILLSET_CLI_PATH),
                             {QStringLiteral("logo-convert"), path, QStringLiteral("--model"),
                              QStringLiteral("KVD-630"), QStringLiteral("--out"),
                              folder + QStringLiteral("/ours.pbm")},
                             ConvertTimeoutMs);
    // Without ImageMagick the row's magick part stays as it was constructed, and our own times
    // still stand.
    if (!ImageMagickVersion().isEmpty())
        row.magick =
            RunRepeatedly(runs, ConvertProgram(),
                          MagickArguments(path, folder + QStringLiteral("/magick.pbm")), ConvertTimeoutMs);
    QFile::remove(path);
    return row;
}

} // namespace quillset::bench
