#pragma once

#include "bench/Processes.h"

#include <QString>
#include <optional>

namespace quillset::bench {

// One picture converted by the whole programs, each started afresh as the operator would:
// quillset-cli logo-convert for a KVD-630 (384 x 240 dots, which its logo memory holds; a
// KVD-730's 576 x 248 is more than its memory takes, and refused) and convert doing the same:
// cut, grey, Floyd-Steinberg, 1 bit. Best wall time and largest peak memory of the runs.
struct ProgramsResult {
    QString picture;
    ProcessRun ours;
    std::optional<ProcessRun> magick; // none without ImageMagick
    bool done = false;
};
ProgramsResult RunPrograms(const QString& folder, int width, int height, const char* format, int runs);

// The convert program to run, "convert" from the PATH unless told otherwise.
void UseConvert(const QString& program);

// "ImageMagick 6.9.11-60 ..." from convert -version, empty when convert is not ImageMagick's.
QString ImageMagickVersion();

} // namespace quillset::bench
