#pragma once

#include "bench/Processes.h"

#include <QString>
#include <optional>

namespace quillset::bench {

struct ConversionResult {
    QString picture;                // "576 x 227 PNG", ...
    double oursMs = 0;              // ConvertLogoImage, best of the runs
    std::optional<double> magickMs; // convert doing the same, best of the runs; none without it
    bool done = false;
};

// A picture of that size written to the folder and converted for a KVD-730 by ConvertLogoImage and
// by ImageMagick's convert: crop to the logo limits, grey, Floyd-Steinberg, 1 bit.
ConversionResult RunConversion(const QString& folder, int width, int height, const char* format);

// The whole programs on one large picture, each started afresh as the operator would:
// quillset-cli logo-convert for a KVD-630 (384 x 240 dots, which its logo memory holds; a
// KVD-730's 576 x 248 is more than its memory takes, and refused) and convert doing the same.
// Best wall time and largest peak memory of the runs.
struct ProgramsResult {
    QString picture;
    ProcessRun ours;
    std::optional<ProcessRun> magick; // none without ImageMagick
    bool done = false;
};
ProgramsResult RunPrograms(const QString& folder, int width, int height, const char* format);

// The convert program to run, "convert" from the PATH unless told otherwise.
void UseConvert(const QString& program);

// "ImageMagick 6.9.11-60 ..." from convert -version, empty when convert is not ImageMagick's.
QString ImageMagickVersion();

} // namespace quillset::bench
