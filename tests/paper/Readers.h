#pragma once

#include <QImage>
#include <string>

namespace quillset::test {

// What a barcode reader made of a picture of the paper: nothing found, or the text it read (as
// UTF-8) and the symbology it read it as, in the reader's own name for it.
struct Reading {
    bool found = false;
    std::string text;
    std::string symbology;
    std::string identifier; // zxing-cpp's symbology identifier: "]C1" for a CODE 128 with FNC1 first
};

// zxing-cpp, trying harder, with a CODABAR's start and stop characters kept.
Reading ReadWithZxing(const QImage& image);
// zbar, as common scanners read: every symbology it has, UPC-A and UPC-E told apart from EAN-13,
// an ITF of any length.
Reading ReadWithZbar(const QImage& image);

} // namespace quillset::test
