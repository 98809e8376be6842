// Targa files as common tools write them: grey, true-colour and colour-mapped, uncompressed and
// run-length encoded, bottom-up and top-down, with and without the TrueVision 2.0 footer.
#include "logo/LogoImage.h"
#include "support/NamedCase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace quillset;

namespace {

// Each run-length type is its plain counterpart plus 8, and EncodeTga counts on that order: a type
// of MappedRle or above is written as packets, so the three plain types must stay below 9.
enum TgaType : std::uint8_t { Mapped = 1, Colour = 2, Grey = 3, MappedRle = 9, ColourRle = 10, GreyRle = 11 };

// How a test file is laid out.
struct TgaLayout {
    // With no arguments this is a plain 24-bit bottom-up picture. The constructor isn't explicit,
    // so the case table can write a layout as {Grey, 8}; the entry bits matter only when a colour
    // map is written.
    TgaLayout(std::uint8_t imageType = Colour, int pixelBits = 24, int entryBits = 24, int attributeBits = 0)
        : type(imageType), bits(pixelBits), mapBits(entryBits), alphaBits(attributeBits) {}

    std::uint8_t type;
    int bits;             // bits a pixel: the index for a mapped picture
    int mapBits;          // bits a map entry
    // Goes into the descriptor byte as it is, so it must stay below 16 or it would set the two
    // orientation bits at 0x10 and 0x20.
    int alphaBits;        // the descriptor's count of attribute bits
    bool topDown = false; // most writers store the bottom row first
    bool rightToLeft = false;
    bool footer = false;    // the TrueVision 2.0 footer, which Qt's own reader insists on
    QByteArray id;          // the image identification field
    bool unusedMap = false; // a colour map in front of true-colour pixels, as some writers leave

    // Sets one of the bool fields, chosen by a pointer to member, in a copy, so calls can be
    // chained inside the case table and the layout they start from stays as it was.
    TgaLayout With(bool TgaLayout::*flag) const {
        TgaLayout changed = *this;
        changed.*flag = true;
        return changed;
    }
    // The header gives the length of this field in one byte, so the text can have at most 255
    // characters.
    TgaLayout WithId(const char* text) const {
        TgaLayout changed = *this;
        changed.id = text;
        return changed;
    }
};

// Low byte first, as Targa headers need: 700 is 0x02BC and goes out as BC 02. Bits above the
// sixteenth are dropped, so sizes must stay within 65535.
void Put16(QByteArray& bytes, int value) {
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
}

// A colour as the file keeps it: blue, green, red, alpha, in as many bytes as the bits take.
void PutColour(QByteArray& bytes, QRgb colour, int bits) {
    // Only red is kept, which stands for the grey level as long as the picture's three channels
    // are equal; a coloured picture would lose its green and blue here.
    if (bits == 8) {
        bytes.append(static_cast<char>(qRed(colour)));
    } else if (bits == 16) {
        // Opaque (248, 248, 8) gives 31, 31 and 1, packed as 0xFFE1 and written E1 FF. The top bit
        // is set from alpha 128 upwards, whether or not the descriptor counts an alpha bit.
        const auto five = [](int channel) { return channel >> 3; };
        Put16(bytes, (qAlpha(colour) >= 128 ? 0x8000 : 0) | five(qRed(colour)) << 10 |
                         five(qGreen(colour)) << 5 | five(qBlue(colour)));
    } else {
        bytes.append(static_cast<char>(qBlue(colour)));
        bytes.append(static_cast<char>(qGreen(colour)));
        bytes.append(static_cast<char>(qRed(colour)));
        if (bits == 32)
            bytes.append(static_cast<char>(qAlpha(colour)));
    }
}

// The picture's pixels in the file's order.
std::vector<QRgb> FileOrder(const QImage& picture, const TgaLayout& layout) {
    std::vector<QRgb> pixels;
    // Row 0 is the first row stored. For a 13 by 7 picture the first pixel written is (0, 6) by
    // default, (0, 0) when top-down and (12, 6) when right-to-left, so the two flags work
    // independently.
    for (int row = 0; row < picture.height(); ++row)
        for (int column = 0; column < picture.width(); ++column)
            pixels.push_back(picture.pixel(layout.rightToLeft ? picture.width() - 1 - column : column,
                                           layout.topDown ? row : picture.height() - 1 - row));
    return pixels;
}

// Runs of two or more as run packets, the rest as raw packets, across rows as many writers do.
QByteArray RunLength(const std::vector<QByteArray>& pixels) {
    QByteArray packets;
    std::size_t at = 0;
    while (at < pixels.size()) {
        std::size_t run = 1;
        // A packet keeps its count less one in seven bits, so 128 pixels is the most it can hold;
        // a longer run goes on in another packet. Pixels are compared in their encoded form, so
        // colours that become equal in 16 bits also join a run.
        while (at + run < pixels.size() && run < 128 && pixels[at + run] == pixels[at])
            ++run;
        if (run > 1) {
            packets.append(static_cast<char>(0x80 | (run - 1)));
            packets.append(pixels[at]);
            at += run;
            continue;
        }
        std::size_t raw = 1;
        // The raw packet ends before a pixel that equals its successor, leaving that pair to a run
        // packet; the last pixel has no successor and is taken. A A A B C C thus becomes 82 A, 00
        // B, 81 C. The pixel at the start needs no check, as the run search has just found that it
        // doesn't repeat.
        while (at + raw < pixels.size() && raw < 128 &&
               (at + raw + 1 >= pixels.size() || pixels[at + raw] != pixels[at + raw + 1]))
            ++raw;
        packets.append(static_cast<char>(raw - 1));
        for (std::size_t pixel = at; pixel < at + raw; ++pixel)
            packets.append(pixels[pixel]);
        at += raw;
    }
    return packets;
}

// Pixels are encoded before the header is written, because a mapped picture's colour map grows as
// its colours are met and the header must give its final length. The file is then put together in
// the fixed Targa order: 18 header bytes, identification, map, pixels, footer.
QByteArray EncodeTga(const QImage& picture, const TgaLayout& layout) {
    const bool mapped = layout.type == Mapped || layout.type == MappedRle;
    std::vector<QRgb> map;
    const std::vector<QRgb> order = FileOrder(picture, layout);
    std::vector<QByteArray> pixels;
    for (const QRgb colour : order) {
        QByteArray pixel;
        if (mapped) {
            // The map lists colours in the order they first appear in the file, not in the
            // picture. An 8-bit index reaches 256 of them; the banded pictures use six.
            auto found = std::find(map.begin(), map.end(), colour);
            if (found == map.end())
                found = map.insert(map.end(), colour);
            const int index = static_cast<int>(found - map.begin());
            if (layout.bits == 8)
                pixel.append(static_cast<char>(index));
            else
                Put16(pixel, index);
        } else {
            PutColour(pixel, colour, layout.bits);
        }
        pixels.push_back(pixel);
    }
    // Replaced only after the pixels are encoded, so they don't refer to it. The header still
    // announces two entries, and a reader has to step over them (6 bytes at 24 bits each) to find
    // the first pixel. Only for types that aren't mapped, whose real map would be lost.
    if (layout.unusedMap)
        map = {qRgb(1, 2, 3), qRgb(4, 5, 6)};

    QByteArray file;
    file.append(static_cast<char>(layout.id.size()));
    file.append(static_cast<char>(map.empty() ? 0 : 1));
    file.append(static_cast<char>(layout.type));
    // Index of the first map entry, then the number of entries. Without a map the count and the
    // entry size are both zero.
    Put16(file, 0);
    Put16(file, static_cast<int>(map.size()));
    file.append(static_cast<char>(map.empty() ? 0 : layout.mapBits));
    // The picture's origin on the screen, x then y.
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, picture.width());
    Put16(file, picture.height());
    file.append(static_cast<char>(layout.bits));
    file.append(
        static_cast<char>(layout.alphaBits | (layout.rightToLeft ? 0x10 : 0) | (layout.topDown ? 0x20 : 0)));
    file.append(layout.id);
    for (const QRgb entry : map)
        PutColour(file, entry, layout.mapBits);
    if (layout.type >= MappedRle)
        file.append(RunLength(pixels));
    else
        for (const QByteArray& pixel : pixels)
            file.append(pixel);
    if (layout.footer) {
        // The offsets of the extension and developer areas, four bytes each, zero as the file has
        // neither.
        file.append(QByteArray(8, '\0'));
        // The signature is 17 characters and the zero byte that ends it, which the explicit length
        // of 18 takes from the literal; with the offsets the footer is 26 bytes.
        file.append("TRUEVISION-XFILE.", 18);
    }
    return file;
}

// Six colours in bands, with runs along the rows and a corner that tells the orientation.
QImage BandedPicture(int width, int height, bool grey) {
    const std::vector<QRgb> colours =
        grey ? std::vector<QRgb>{qRgb(0, 0, 0),       qRgb(40, 40, 40),    qRgb(90, 90, 90),
                                 qRgb(150, 150, 150), qRgb(200, 200, 200), qRgb(255, 255, 255)}
             : std::vector<QRgb>{qRgb(0, 0, 0),   qRgb(255, 0, 0),   qRgb(0, 200, 0),
                                 qRgb(0, 0, 160), qRgb(248, 248, 8), qRgb(255, 255, 255)};
    QImage picture(width, height, QImage::Format_ARGB32);
    // Bands are three pixels wide and move on by one colour with each row, so both run and raw
    // packets occur and a row read in the wrong place doesn't match its neighbour.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, colours[static_cast<std::size_t>((x / 3 + y) % colours.size())]);
    // Colour 0 would fall here by the band rule. In the 13 by 7 picture the bottom left pixel is
    // colour 0 and the top right one colour 4, so a flip either way changes this corner.
    picture.setPixel(0, 0, colours[1]);
    picture.setPixel(width - 1, 0, colours[4]);
    return picture;
}

// What the file can hold of a colour: five bits a channel in 16 bits, the alpha bit only where
// the descriptor counts one.
QRgb AsStored(QRgb colour, const TgaLayout& layout) {
    // For a mapped picture the depth of the map entries decides how much of a colour survives; the
    // width of the index doesn't matter.
    const int bits = layout.type == Mapped || layout.type == MappedRle ? layout.mapBits : layout.bits;
    if (bits == 16) {
        // Scales 0 to 31 back to 0 to 255, rounding down: 200 is kept as 25 and comes back as 205,
        // while 248 is kept as 31 and comes back as 255.
        const auto five = [](int channel) { return (channel >> 3) * 255 / 31; };
        return qRgba(five(qRed(colour)), five(qGreen(colour)), five(qBlue(colour)),
                     layout.alphaBits > 0 && qAlpha(colour) < 128 ? 0 : 255);
    }
    // Without counted attribute bits the fourth byte is in the file but must be ignored, so the
    // pixel is expected opaque.
    if (bits == 32 && layout.alphaBits > 0)
        return colour;
    return qRgb(qRed(colour), qGreen(colour), qBlue(colour));
}

// Each test gets a fresh fixture, and so an empty message list and a folder of its own that is
// removed with it.
class TgaFiles : public testing::Test {
protected:
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/quillsettgaXXXXXX")};
    // Grows with each load in a test, so a test that loads several files and checks the messages
    // must clear it in between.
    std::vector<LogoMessage> messages;

    // The file object closes on return, so the bytes are on disk before the path is used. Writing
    // to a name again replaces the earlier file. A failed write is reported but doesn't stop the
    // test.
    QString Write(const QString& name, const QByteArray& bytes) const {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }
    // The default area is larger than the small test pictures, which therefore come back whole;
    // the test of cropping passes its own.
    std::optional<QImage> Load(const QString& path, QSize keep = QSize(384, 240)) {
        return LoadLogoImage(path, keep, [this](LogoMessage message) { messages.push_back(message); });
    }
};

struct TgaCase {
    std::string name;
    TgaLayout layout;
    // Must be set for the 8-bit grey types, as their writer keeps only the red channel.
    bool grey = false;
    bool alpha = false; // the picture's right half half-transparent
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class TgaLayouts : public TgaFiles, public testing::WithParamInterface<TgaCase> {};

TEST_P(TgaLayouts, GiveThePicturesPixels) {
    const TgaCase& c = GetParam();
    QImage picture = BandedPicture(13, 7, c.grey);
    if (c.alpha)
        for (int y = 0; y < picture.height(); ++y)
            for (int x = picture.width() / 2; x < picture.width(); ++x)
                picture.setPixel(x, y,
                                 qRgba(qRed(picture.pixel(x, y)), qGreen(picture.pixel(x, y)),
                                       qBlue(picture.pixel(x, y)), 64));
    const std::optional<QImage> loaded =
        Load(Write(QStringLiteral("picture.tga"), EncodeTga(picture, c.layout)));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(messages, std::vector<LogoMessage>{LogoMessage::Loaded});
    ASSERT_EQ(loaded->size(), picture.size());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(loaded->pixel(x, y), AsStored(picture.pixel(x, y), c.layout))
                << "at " << x << ", " << y;
}

// A layout's braces hold type, pixel bits, map entry bits and attribute bits; the two values after
// it are grey and alpha. Rgb32WithoutAlphaBits writes the same translucent picture as the Rgba32
// cases but counts no attribute bits, so it must load opaque.
INSTANTIATE_TEST_SUITE_P(
    Writers, TgaLayouts,
    testing::Values(
        TgaCase{"Grey", {Grey, 8}, true}, TgaCase{"GreyRunLength", {GreyRle, 8}, true},
        TgaCase{"Rgb24", {Colour, 24}}, TgaCase{"Rgb24WithFooter", TgaLayout().With(&TgaLayout::footer)},
        TgaCase{"Rgb24RunLength", {ColourRle, 24}},
        TgaCase{"Rgba32TopDown", TgaLayout(Colour, 32, 24, 8).With(&TgaLayout::topDown), false, true},
        TgaCase{"Rgb32WithoutAlphaBits", {Colour, 32}, false, true},
        TgaCase{"Rgba32RunLength", {ColourRle, 32, 24, 8}, false, true}, TgaCase{"Rgb16", {Colour, 16}},
        TgaCase{"Rgb16WithAlphaBit", {ColourRle, 16, 24, 1}, false, true},
        TgaCase{"Paletted", {Mapped, 8, 24}}, TgaCase{"PalettedRunLength", {MappedRle, 8, 24}},
        TgaCase{"PalettedBy16BitIndexes", {Mapped, 16, 32}},
        TgaCase{"PalettedWith16BitEntries", {MappedRle, 8, 16}},
        TgaCase{"RightToLeft", TgaLayout().With(&TgaLayout::rightToLeft)},
        TgaCase{"IdentificationAndUnusedMap",
                TgaLayout().WithId("made by hand").With(&TgaLayout::unusedMap)}),
    [](const testing::TestParamInfo<TgaCase>& row) { return row.param.name; });

// Two files written byte by byte, so that the reader and the test's own writer cannot share a
// mistake: a grey picture stored bottom-up in one run and one raw packet, and a top-down
// paletted one.
TEST_F(TgaFiles, HandWrittenFilesReadAsTheirBytesSay) {
    // The length is given because zero bytes would otherwise end the text: 18 of header, 2 for a
    // run of two pixels of 0x10, and 3 for a raw packet of 0x80 and 0xF0.
    const QByteArray greyRunLength("\x00\x00\x0B\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x08\x00"
                                   "\x81\x10"
                                   "\x01\x80\xF0",
                                   23);
    std::optional<QImage> grey = Load(Write(QStringLiteral("grey.tga"), greyRunLength));
    ASSERT_TRUE(grey);
    // The run came first in the file and so fills the bottom row; the raw packet gives the top
    // one.
    EXPECT_EQ(grey->pixel(0, 0), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(grey->pixel(1, 0), qRgb(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(grey->pixel(0, 1), qRgb(0x10, 0x10, 0x10));
    EXPECT_EQ(grey->pixel(1, 1), qRgb(0x10, 0x10, 0x10));

    // The 18 header bytes are followed by two entries in blue, green, red order, white and then
    // red, and by the indexes 1 and 0, so red comes first. Descriptor 0x20 marks it top-down.
    const QByteArray paletted("\x00\x01\x01\x00\x00\x02\x00\x18\x00\x00\x00\x00\x02\x00\x01\x00\x08\x20"
                              "\xFF\xFF\xFF\x00\x00\xFF"
                              "\x01\x00",
                              26);
    std::optional<QImage> mapped = Load(Write(QStringLiteral("mapped.TGA"), paletted));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(mapped->pixel(1, 0), qRgb(255, 255, 255));
}

// Only the corner a logo keeps is decoded, from a picture stored bottom-up and so read last.
TEST_F(TgaFiles, APictureLargerThanTheLogoGivesItsTopLeftPart) {
    const QImage picture = BandedPicture(700, 300, false);
    for (const TgaLayout& layout :
         {TgaLayout{Colour, 24}, TgaLayout{ColourRle, 24}, TgaLayout{MappedRle, 8}}) {
        messages.clear();
        // The 52 lowest rows come first in the file and lie outside the kept area, as do the last
        // 124 columns of each row. In the run-length files their packets still have to be followed
        // to find where the kept pixels start.
        const std::optional<QImage> loaded =
            Load(Write(QStringLiteral("large.tga"), EncodeTga(picture, layout)), QSize(576, 248));
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->size(), QSize(576, 248));
        EXPECT_EQ(*loaded, picture.copy(0, 0, 576, 248));
    }
}

// The PNG from Qt's writer is the reference: grey survives both formats without loss, so equal
// pixels must give equal printed bits.
TEST_F(TgaFiles, ConvertsAsTheSamePictureInAnotherFormat) {
    const QImage picture = BandedPicture(40, 30, true);
    const QString png = folder.filePath(QStringLiteral("same.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString tga = Write(QStringLiteral("same.tga"), EncodeTga(picture, {GreyRle, 8}));
    const auto report = [this](LogoMessage message) { messages.push_back(message); };
    const std::optional<ConvertedLogo> fromPng =
        ConvertLogoImage(png, 384, 240, LogoBitOrder::MsbLeft, report);
    const std::optional<ConvertedLogo> fromTga =
        ConvertLogoImage(tga, 384, 240, LogoBitOrder::MsbLeft, report);
    ASSERT_TRUE(fromPng && fromTga);
    EXPECT_EQ(fromTga->bits, fromPng->bits);
}

// A file cut short, an index its map lacks, or a header of no kind the reader takes is no
// picture, and says so; nothing is shown of it.
TEST_F(TgaFiles, DamagedOrUnknownFilesFailToLoad) {
    const QImage picture = BandedPicture(13, 7, false);
    const QByteArray whole = EncodeTga(picture, {ColourRle, 24});
    QByteArray badIndex = EncodeTga(picture, {Mapped, 8});
    // The file has no footer, so its last byte is the last pixel's index. The map has six entries,
    // so the highest valid index is 5.
    badIndex[badIndex.size() - 1] = static_cast<char>(200);
    QByteArray noImage = EncodeTga(picture, {Colour, 24});
    // Byte 2 of the header is the image type, and 0 stands for a file without picture data.
    noImage[2] = 0;
    QByteArray greyOf24Bits = EncodeTga(picture, {Grey, 8});
    // Byte 16 holds the bits a pixel, here a depth that doesn't go with the grey type.
    greyOf24Bits[16] = 24;
    QByteArray noWidth = EncodeTga(picture, {Colour, 24});
    // Bytes 12 and 13 hold the width, low byte first.
    noWidth[12] = 0;
    noWidth[13] = 0;
    // The first file loses two of the three bytes of its last pixel. The second keeps 42 bytes
    // after the header, 14 pixels of the 91 announced. The last one ends inside the header itself.
    const std::vector<QByteArray> files{whole.left(whole.size() - 2),
                                        EncodeTga(picture, {Colour, 24}).left(60),
                                        badIndex,
                                        noImage,
                                        greyOf24Bits,
                                        noWidth,
                                        QByteArray("\x00\x00", 2)};
    for (std::size_t index = 0; index < files.size(); ++index) {
        messages.clear();
        EXPECT_FALSE(Load(Write(QStringLiteral("damaged.tga"), files[index]))) << "file " << index;
        EXPECT_EQ(messages, std::vector<LogoMessage>{LogoMessage::LoadFailed}) << "file " << index;
    }
}

} // namespace
