#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <array>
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
    bool interlaced = false;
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

// A BMP file's layout, for every kind the format has, most of which Qt's writer does not make.
struct BmpLayout {
    BmpLayout(int pictureWidth, int pictureHeight, int pixelBits)
        : width(pictureWidth), height(pictureHeight), bits(pixelBits) {}

    int width;
    int height;
    int bits;             // 1, 4, 8, 16, 24 or 32
    bool topDown = false; // the rows stored top row first, as a negative height says
    int headerBytes = 40; // 12 (the old core header), 40, 64, 108 or 124
    int compression = 0;  // 0 none, 1 run-length 8 bits, 2 run-length 4 bits, 3 bit fields
    // Red, green, blue and alpha, with bit fields (behind a 40-byte header, in a larger one).
    std::array<std::uint32_t, 4> masks{};
    int colours = 0;               // the colour table's entries; 0: 1 << bits
    std::uint32_t pixelsAfter = 0; // bytes left free between the colour table and the pixels
    // Run-length encoded rows end with a run this much past the row's end, which the decoder cuts
    // at the end of the first row stored and writes on into the next row in memory in the others.
    int overflowBy = 0;
};

// The file: an indexed picture's pixels vary along and across the rows over its whole colour
// table, in runs and in single pixels; the others' colours are SampleColour's, with an alpha that
// varies too where the masks have one. Run-length encoded rows code runs of three or more as runs
// and the rest in absolute mode, each row ended by an end of line.
QByteArray BmpFile(const BmpLayout& layout);

// A GIF file's layout: one picture, its colours in a table of 2 << n, its pixels coded as GIF's
// LZW codes them (strings of pixels, a table of 4096 codes cleared when full), as common tools
// write them; Qt has no GIF writer.
struct GifLayout {
    GifLayout(int pictureWidth, int pictureHeight) : width(pictureWidth), height(pictureHeight) {}

    int width;
    int height;
    int colourBits = 8;      // the table holds 1 << colourBits colours, the LZW codes start wider
    bool interlaced = false; // rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
    bool localTable = false; // the colours in the picture's own table, none for the screen
    int transparent = -1;    // the index a graphic control makes transparent
    bool extensions = false; // a comment and a looping block before the picture
    QPoint place{0, 0};      // the picture's place on a screen this much larger than it
};

// The pixel's index in the colour table.
using GifIndexSource = std::function<int(int x, int y)>;

bool WriteGif(const QString& path, const GifLayout& layout, const std::vector<QRgb>& colours,
              const GifIndexSource& indexes);

// An uncompressed TIFF's layout, for the kinds Qt's writer does not make: tiles, planes of their
// own, big-endian numbers, 16-bit and 1-bit samples, another orientation.
struct TiffLayout {
    TiffLayout(int pictureWidth, int pictureHeight, int samplesPerPixel)
        : width(pictureWidth), height(pictureHeight), samples(samplesPerPixel) {}

    int width;
    int height;
    int samples;  // 1 grey, 3 red, green and blue, 4 with alpha
    int bits = 8; // of each sample: 1 (grey), 8 or 16
    bool bigEndian = false;
    bool planar = false; // each sample in a plane of its own
    int rowsPerStrip = 16;
    QSize tile; // tiles of this size in place of strips
    int orientation = 1;
    bool exif = false; // an Exif directory that the first one points to
};

// The file: colours of SampleColour, an alpha that varies, the resolution in the directory.
QByteArray TiffFile(const TiffLayout& layout);

// A picture of varied colour and fine detail, the same at each place whatever its size, so that a
// crop written on its own holds the same pixels as the large picture's corner.
QRgb SampleColour(int x, int y);
QImage SamplePicture(int width, int height, QImage::Format format);

} // namespace quillset::test
