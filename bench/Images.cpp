/*
 * Times the command-line logo conversion and ImageMagick's convert on the same generated picture.
 * RunPrograms writes the picture to the folder, runs each program as a process of its own, and
 * removes the picture again while the converted files stay. The convert program is one setting
 * shared by the whole process, so UseConvert has to come before the runs it is meant for.
 */
#include "bench/Images.h"

#include "logo/LogoImage.h"
#include "sim/PrinterSimulator.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cmath>

namespace quillset::bench {

namespace {

constexpr int ConvertTimeoutMs = 120000;

QString& ConvertProgram() {
    static QString program = QStringLiteral("convert");
    return program;
}

// Smooth shading with fine detail, so that neither the encoder nor the dither has an easy case.
QImage MakePicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int shade = (x * 255) / width;
            const int detail = static_cast<int>(40.0 * std::sin(x * 0.05) * std::cos(y * 0.07));
            // The unsigned product wraps, and the shift keeps its top five bits, so noise lies in
            // 0 to 31; x = 1, y = 0 gives 6.
            const int noise =
                static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u) >> 27);
            // qRgb keeps only the low eight bits of each value, so without the clamp 260 would
            // turn into 4.
            row[x] = qRgb(std::clamp(shade + detail + noise, 0, 255),
                          std::clamp((y * 255) / height + noise, 0, 255), std::clamp(128 + detail, 0, 255));
        }
    }
    return picture;
}

// convert's way of the logo's conversion: cut, grey, Floyd-Steinberg, 1 bit.
QStringList MagickArguments(const QString& path, int width, int rows, const QString& output) {
    // The order counts: +repage drops the old canvas that the crop keeps, and the dither must be
    // chosen before -monochrome applies it.
    return {path,
            QStringLiteral("-crop"),
            QStringLiteral("%1x%2+0+0").arg(width).arg(rows),
            QStringLiteral("+repage"),
            QStringLiteral("-colorspace"),
            QStringLiteral("Gray"),
            QStringLiteral("-dither"),
            QStringLiteral("FloydSteinberg"),
            QStringLiteral("-monochrome"),
            output};
}

QString PictureName(int width, int height, const char* format) {
    return QStringLiteral("%1 x %2 %3").arg(width).arg(height).arg(QString::fromLatin1(format).toUpper());
}

// The picture written to the folder; empty when it could not be.
QString WritePicture(const QString& folder, int width, int height, const char* format) {
    const QString path = QStringLiteral("%1/picture-%2x%3.%4").arg(folder).arg(width).arg(height).arg(format);
    return MakePicture(width, height).save(path) ? path : QString();
}

} // namespace

void UseConvert(const QString& program) {
    ConvertProgram() = program;
}

QString ImageMagickVersion() {
    QProcess convert;
    convert.start(ConvertProgram(), {QStringLiteral("-version")});
    // Also false when the program cannot be started, so a missing convert gives an empty string
    // just as a late one does.
    if (!convert.waitForFinished(ConvertTimeoutMs))
        return {};
    const QString first =
        QString::fromLocal8Bit(convert.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    // Other programs may be called convert, so the first line must name ImageMagick.
    const QString prefix = QStringLiteral("Version: ImageMagick");
    return first.startsWith(prefix) ? first.section(QStringLiteral("Version: "), 1) : QString();
}

ProgramsResult RunPrograms(const QString& folder, int width, int height, const char* format, int runs) {
    ProgramsResult result;
    result.picture = PictureName(width, height, format);
    const QString path = WritePicture(folder, width, height, format);
    if (path.isEmpty())
        return result;
    // The limits belong to the model named to our program below, so convert cuts to that model's
    // size.
    const LogoLimits limits = LogoLimitsFor(sim::PrinterConfig::ForModel(sim::Model::KVD630).name);
    result.ours =
        BestOf(runs, QStringLiteral(QUILLSET_CLI_PATH),
               {QStringLiteral("logo-convert"), path, QStringLiteral("--model"), QStringLiteral("KVD-630"),
                QStringLiteral("--out"), folder + QStringLiteral("/ours.pbm")},
               ConvertTimeoutMs);
    // Only our own run decides done; without ImageMagick, magick keeps its defaults.
    result.done = result.ours.done;
    if (!ImageMagickVersion().isEmpty())
        result.magick = BestOf(
            runs, ConvertProgram(),
            MagickArguments(path, limits.widthDots, limits.rows, folder + QStringLiteral("/magick.pbm")),
            ConvertTimeoutMs);
    QFile::remove(path);
    return result;
}

} // namespace quillset::bench
