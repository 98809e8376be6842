#pragma once

#include <QImage>
#include <string>

namespace quillset {

// A picture written as a file of the format ("PNG", "PBM"): encoded whole in memory first, then
// written as WriteFileWhole writes, so that a failed or cut-short write leaves the old file.
bool WriteImageWhole(const QImage& image, const std::string& path, const char* format, std::string& error);

} // namespace quillset
