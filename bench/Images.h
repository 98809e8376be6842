#pragma once

#include "bench/Processes.h"

#include <QImage>
#include <QString>
#include <array>
#include <optional>

namespace quillset::bench {

// The picture files a logo is made from, each as common tools write it.
enum class PictureKind {
    BaselineJpeg,    // Qt's JPEG writer (libjpeg), one scan
    ProgressiveJpeg, // the same, progressive
    Png,             // Qt's PNG writer (libpng)
    InterlacedPng,   // ImageMagick's convert -interlace PNG
    Bmp,             // Qt's BMP writer: 24 bits, bottom-up
    Tiff,            // Qt's TIFF writer (libtiff)
    Gif,             // 256 colours, one frame, LZW (ImageMagick cannot write one this large here)
    WebP,            // Qt's WebP writer (libwebp), lossy
};
constexpr std::array<PictureKind, 8> PictureKinds{PictureKind::BaselineJpeg, PictureKind::ProgressiveJpeg,
                                                  PictureKind::Png,          PictureKind::InterlacedPng,
                                                  PictureKind::Bmp,          PictureKind::Tiff,
                                                  PictureKind::Gif,          PictureKind::WebP};
const char* PictureKindName(PictureKind kind);

// Smooth shading with fine detail, so that neither the encoder nor the dither has an easy case.
QImage MakePicture(int width, int height);

// One picture converted by the whole programs, each started afresh as the operator would:
// quillset-cli logo-convert for a KVD-630 (384 x 240 dots, which its logo memory holds; a
// KVD-730's 576 x 248 is more than its memory takes, and refused) and convert doing the same:
// cut, grey, Floyd-Steinberg, 1 bit.
struct ConversionRow {
    QString picture;
    qint64 fileBytes = 0;
    ProcessRuns ours;
    std::optional<ProcessRuns> magick; // none without ImageMagick
    QString problem;                   // why the file could not be made
};
ConversionRow RunConversion(const QString& folder, const QImage& picture, PictureKind kind, int runs);

// The convert program to run, "convert" from the PATH unless told otherwise.
void UseConvert(const QString& program);

// "ImageMagick 6.9.11-60 ..." from convert -version, empty when convert is not ImageMagick's.
QString ImageMagickVersion();

} // namespace quillset::bench
