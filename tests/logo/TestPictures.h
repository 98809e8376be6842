#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillset::test {

// A PNG file's layout, for pictures that Qt's writer does not make (low depths, grey with alpha,
// transparency chunks, interlacing, many small data chunks) or that are too large to hold whole.
struct PngLayout {
    PngLayout(int pictureWidth, int pictureHeight, int type, int bits)
        : width(pictureWidth), height(pictureHeight), colourType(type), depth(bits) {}

    int width;
    int height;
    int colourType; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int depth;
    bool interlaced = false; // only for depths of whole bytes
    QByteArray palette;      // the PLTE chunk's data, when not empty
    QByteArray transparency; // the tRNS chunk's data, when not empty
    bool ancillary = false;  // text and gamma chunks before the data, text after it
    int chunkBytes = 1 << 16;
};

// The raw bytes of row y, unfiltered, as the layout packs its samples.
using PngRowSource = std::function<void(int y, std::vector<std::uint8_t>& row)>;

// Written row by row, each row with the next of the five filter types in turn (a row the same as
// the one above with the up filter), so that a large picture needs no memory of its size.
bool WritePng(const QString& path, const PngLayout& layout, const PngRowSource& rows);

// The header alone, then one empty data chunk and the end: enough for a decoder to tell the
// picture's size, as a file too large to read is refused on that.
bool WritePngHeader(const QString& path, const PngLayout& layout);

// Bytes of one row of the layout.
std::size_t PngRowBytes(const PngLayout& layout);

// A picture of varied colour and fine detail, the same at each place whatever its size, so that a
// crop written on its own holds the same pixels as the large picture's corner.
QRgb SampleColour(int x, int y);
QImage SamplePicture(int width, int height, QImage::Format format);

} // namespace quillset::test
