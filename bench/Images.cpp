#include "bench/Images.h"

#include "bench/Floor.h"
#include "logo/LogoImage.h"
#include "sim/PrinterSimulator.h"

#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <functional>

namespace quillset::bench {

namespace {

constexpr int Runs = 3;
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
            const int noise =
                static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u) >> 27);
            row[x] = qRgb(std::clamp(shade + detail + noise, 0, 255),
                          std::clamp((y * 255) / height + noise, 0, 255), std::clamp(128 + detail, 0, 255));
        }
    }
    return picture;
}

double BestMs(const std::function<bool()>& run, bool& done) {
    double best = 0;
    done = true;
    for (int attempt = 0; attempt < Runs; ++attempt) {
        const Micros begin = NowUs();
        done = run() && done;
        const double ms = static_cast<double>(NowUs() - begin) / 1000.0;
        best = attempt == 0 ? ms : std::min(best, ms);
    }
    return best;
}

bool RunMagick(const QStringList& arguments) {
    QProcess convert;
    convert.start(ConvertProgram(), arguments);
    return convert.waitForFinished(ConvertTimeoutMs) && convert.exitStatus() == QProcess::NormalExit &&
           convert.exitCode() == 0;
}

} // namespace

void UseConvert(const QString& program) {
    ConvertProgram() = program;
}

QString ImageMagickVersion() {
    QProcess convert;
    convert.start(ConvertProgram(), {QStringLiteral("-version")});
    if (!convert.waitForFinished(ConvertTimeoutMs))
        return {};
    const QString first =
        QString::fromLocal8Bit(convert.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    const QString prefix = QStringLiteral("Version: ImageMagick");
    return first.startsWith(prefix) ? first.section(QStringLiteral("Version: "), 1) : QString();
}

ConversionResult RunConversion(const QString& folder, int width, int height, const char* format) {
    ConversionResult result;
    result.picture =
        QStringLiteral("%1 x %2 %3").arg(width).arg(height).arg(QString::fromLatin1(format).toUpper());
    const QString path = QStringLiteral("%1/picture-%2x%3.%4").arg(folder).arg(width).arg(height).arg(format);
    if (!MakePicture(width, height).save(path))
        return result;

    // Cut to the most rows of the model's width that its logo memory holds, as a stored logo is.
    const LogoLimits limits = LogoLimitsFor(sim::PrinterConfig::ForModel(sim::Model::KVD730).name);
    const int rows =
        std::min(limits.rows, static_cast<int>(LogoImageMaxBytes / ((limits.widthDots + 7) / 8)));
    result.oursMs = BestMs(
        [&] {
            return ConvertLogoImage(path, limits.widthDots, rows, limits.storeOrder, [](LogoMessage) {})
                .has_value();
        },
        result.done);
    if (ImageMagickVersion().isEmpty())
        return result;
    const QStringList arguments{path,
                                QStringLiteral("-crop"),
                                QStringLiteral("%1x%2+0+0").arg(limits.widthDots).arg(rows),
                                QStringLiteral("+repage"),
                                QStringLiteral("-colorspace"),
                                QStringLiteral("Gray"),
                                QStringLiteral("-dither"),
                                QStringLiteral("FloydSteinberg"),
                                QStringLiteral("-monochrome"),
                                folder + QStringLiteral("/magick.pbm")};
    bool magickDone = false;
    const double magickMs = BestMs([&] { return RunMagick(arguments); }, magickDone);
    if (magickDone)
        result.magickMs = magickMs;
    return result;
}

} // namespace quillset::bench
