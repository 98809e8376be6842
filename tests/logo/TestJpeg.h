#pragma once

#include <QByteArray>
#include <array>

namespace quillset::test {

// A JPEG's layout, for the kinds Qt's writer does not make: restart intervals, every sampling,
// four components, optimised tables, scan scripts of every kind.
struct JpegLayout {
    JpegLayout(int pictureWidth, int pictureHeight) : width(pictureWidth), height(pictureHeight) {}

    enum class Script {
        Simple,       // the usual progression: bands and then the last bits of each
        BandsOnly,    // every coefficient whole in its band, no bit sent later
        LastBitsLeft, // the DC coefficients' last bit never sent
        OneScan,      // a baseline JPEG
    };
    int width;
    int height;
    int components = 3;                // 1 grey, 3 colour, 4 CMYK
    std::array<int, 2> sampling{2, 2}; // the first component's, across and down; the others 1 by 1
    Script script = Script::Simple;
    int restartBlocks = 0;  // a restart after every so many MCUs
    bool optimised = false; // Huffman tables made for the picture
    int quality = 75;
};

// Written by libjpeg, the picture's colours SampleColour's.
QByteArray JpegFile(const JpegLayout& layout);

} // namespace quillset::test
