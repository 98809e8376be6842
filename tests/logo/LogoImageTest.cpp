// Image files to the printer's logo bitmap, on small generated pictures.
#include "logo/LogoImage.h"

#include "logo/BmpRows.h"
#include "logo/GifRows.h"
#include "logo/GreyDither.h"
#include "logo/JpegProgressive.h"
#include "logo/TestJpeg.h"
#include "logo/TestPictures.h"
#include "logo/TiffRows.h"
#include "logo/TopLeftRead.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

using namespace quillset;

namespace {

// Every message the conversion gives, in order.
struct Messages {
    std::vector<LogoMessage> seen;
    // The callback keeps a pointer to this object, which must stay in place for as long as the
    // conversion may report.
    LogoReport Report() {
        return [this](LogoMessage message) { seen.push_back(message); };
    }
};

QImage Filled(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Takes the top row first. The width is that of rows[0], so there must be at least one row and the
// others must be no shorter.
QImage GreyRows(const std::vector<std::vector<int>>& rows) {
    QImage picture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int value = rows[y][x];
            // Equal red, green and blue keep their value when turned into grey, so the dither sees
            // the numbers given.
            picture.setPixel(x, y, qRgb(value, value, value));
        }
    return picture;
}

// Looks up the limits by printer name and hands over width, rows and bit order together, so a test
// names a model and gets what would be stored for it.
std::optional<ConvertedLogo> ConvertFor(const QImage& picture, std::string_view printerName,
                                        Messages& messages) {
    const LogoLimits limits = LogoLimitsFor(printerName);
    return ConvertLogoPicture(picture, limits.widthDots, limits.rows, limits.storeOrder, messages.Report());
}

// Turns the bit order round: bit 0 goes to 0x80 and bit 3 to 0x10, so 0x09 becomes 0x90.
std::uint8_t Mirrored(std::uint8_t byte) {
    std::uint8_t mirrored = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1 << bit))
            mirrored = static_cast<std::uint8_t>(mirrored | (0x80 >> bit));
    return mirrored;
}

} // namespace

struct CutCase {
    const char* printerName;
    int width;
    int height;
    // Dots divided by eight and rounded up, after the cut to the model's width.
    std::size_t bytesPerRow;
    std::size_t rows;
};

class LogoCut : public testing::TestWithParam<CutCase> {};

TEST_P(LogoCut, KeepsTheTopLeftPartThatTheModelHolds) {
    const CutCase& c = GetParam();
    QImage picture = Filled(c.width, c.height, qRgb(255, 255, 255));
    // A black corner shows which part was kept.
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    Messages messages;
    const std::optional<ConvertedLogo> logo = ConvertFor(picture, c.printerName, messages);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->bytesPerRow, c.bytesPerRow);
    EXPECT_EQ(logo->rows, c.rows);
    // The bits hold LogoBlankRows more rows than the picture has, while the rows field counts the
    // picture's own.
    EXPECT_EQ(logo->bits.size(), (c.rows + LogoBlankRows) * c.bytesPerRow);
    // The black dot is bit 0 or bit 7 depending on the model, so the test is only for not being
    // zero.
    EXPECT_NE(logo->bits[0], 0);
    // Nothing was loaded from a file and nothing refused, so a picture cut to size is no cause for
    // a message.
    EXPECT_TRUE(messages.seen.empty());
}

// 800 dots are cut to 384, which is 48 bytes, and 700 to 576, which is 72. 300 and 1000 rows are
// cut to 240, while 100 and 200 stay.
INSTANTIATE_TEST_SUITE_P(Models, LogoCut,
                         testing::Values(CutCase{"Pocket Print RT21", 800, 100, 48, 100},
                                         CutCase{"RT37 Mobile", 384, 300, 48, 240},
                                         CutCase{"KVD-730", 700, 200, 72, 200},
                                         CutCase{"KVD-630", 1000, 1000, 48, 240},
                                         CutCase{"", 500, 20, 48, 20}));

// At 576 dots a row is 72 bytes: 227 rows make 16344 and fit, 228 make 16416 and do not. Bitmap()
// leaves out the blank rows, so they do not count towards the limit here.
TEST(LogoSize, TheLogoMemoryTakes16384BytesAtMost) {
    Messages accepted;
    const std::optional<ConvertedLogo> fits =
        ConvertFor(Filled(576, 227, qRgb(0, 0, 0)), "KVD-730", accepted);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->Bitmap().size(), 16344U);
    EXPECT_TRUE(accepted.seen.empty());

    for (const int rows : {228, 248}) {
        Messages refused;
        EXPECT_FALSE(ConvertFor(Filled(576, rows, qRgb(0, 0, 0)), "KVD-730", refused));
        EXPECT_EQ(refused.seen, std::vector<LogoMessage>{LogoMessage::TooBig});
    }
    EXPECT_EQ(LogoMessageText(LogoMessage::TooBig).toStdString(), "Image too big!!");
    EXPECT_TRUE(LogoMessageIsError(LogoMessage::TooBig));
}

TEST(LogoPacking, BitsPastTheLastColumnStayClear) {
    Messages messages;
    // 100 dots fill 12 bytes and half of a thirteenth. The four dots left over are the high half,
    // 0xF0, where the highest bit is leftmost, and the low half, 0x0F, where the lowest is.
    for (const auto& [name, lastByte] : {std::pair{"KVD-630", 0xF0}, std::pair{"Pocket Print RT21", 0x0F}}) {
        const std::optional<ConvertedLogo> logo = ConvertFor(Filled(100, 50, qRgb(0, 0, 0)), name, messages);
        ASSERT_TRUE(logo);
        EXPECT_EQ(logo->bytesPerRow, 13U);
        for (std::size_t row = 0; row < 50; ++row) {
            EXPECT_EQ(logo->bits[row * 13 + 11], 0xFF);
            EXPECT_EQ(logo->bits[row * 13 + 12], lastByte) << name << " row " << row;
        }
        // Enough blank rows behind the image for three whole bands of 24 rows.
        ASSERT_GE(logo->bits.size(), 3 * 24 * 13U);
        // Starts at the first byte after row 49: what follows the picture must be clear, or it
        // would print as stray dots below the logo.
        for (std::size_t index = 50 * 13; index < logo->bits.size(); ++index)
            EXPECT_EQ(logo->bits[index], 0);
    }
}

TEST(LogoPacking, BitOrderIsMirroredBetweenTheModelFamilies) {
    // 21 dots take three bytes a row, and the dots chosen fall in the first, second and third of
    // them, so a mirror that also swapped whole bytes would show.
    QImage picture = Filled(21, 3, qRgb(255, 255, 255));
    for (const auto& [x, y] : {std::pair{0, 0}, {3, 0}, {9, 1}, {17, 2}, {20, 2}})
        picture.setPixel(x, y, qRgb(0, 0, 0));
    Messages messages;
    const std::optional<ConvertedLogo> msbFirst = ConvertFor(picture, "KVD-630", messages);
    const std::optional<ConvertedLogo> lsbFirst = ConvertFor(picture, "Pocket Print RT21", messages);
    ASSERT_TRUE(msbFirst && lsbFirst);
    // Dots 0 and 3 are 0x80 + 0x10 with the highest bit leftmost, and 0x01 + 0x08 with the lowest.
    EXPECT_EQ(msbFirst->bits[0], 0x90);
    EXPECT_EQ(lsbFirst->bits[0], 0x09);
    ASSERT_EQ(msbFirst->bits.size(), lsbFirst->bits.size());
    for (std::size_t index = 0; index < msbFirst->bits.size(); ++index)
        EXPECT_EQ(msbFirst->bits[index], Mirrored(lsbFirst->bits[index])) << index;
}

TEST(LogoDither, GreyWeightsFavourGreen) {
    // The usual weights of 0.299, 0.587 and 0.114, rounded down: 0.587 * 255 is 149.7 and gives
    // 149. The last check shows that the sum is not rounded down part by part, as equal components
    // keep their value.
    EXPECT_EQ(GreyOf(255, 0, 0), 76);
    EXPECT_EQ(GreyOf(0, 255, 0), 149);
    EXPECT_EQ(GreyOf(0, 0, 255), 29);
    EXPECT_EQ(GreyOf(200, 200, 200), 200);
}

TEST(LogoDither, ThresholdLiesBetween128And129) {
    Messages messages;
    // A picture of a single dot has no neighbour to pass an error to or take one from, so the
    // threshold alone decides.
    const std::optional<ConvertedLogo> dark = ConvertFor(GreyRows({{128}}), "", messages);
    const std::optional<ConvertedLogo> light = ConvertFor(GreyRows({{129}}), "", messages);
    ASSERT_TRUE(dark && light);
    EXPECT_EQ(dark->bits[0], 0x01);
    EXPECT_EQ(light->bits[0], 0x00);
}

// Worked by hand, the bottom row first, shares truncated toward zero:
//   bottom 40 80 120 160: 40 black (e 40: right 97, above 112 102); 97 black (e 97: right 162,
//   above 130 132 106); 162 white (e -93: right 120, above 115 77 95); 120 black (e 120: above
//   99 132). Top 130 115 99 132: 130 white (e -125: right 61); 61 black (e 61: right 125);
//   125 black (e 125: right 186); 186 white.
TEST(LogoDither, GreyRampDiffusesErrorUpwards) {
    // The values go in top row first and are replaced by 0 or 255 in place. The error is shared as
    // 7/16 to the right and 3/16, 5/16 and 1/16 to the row above: 97 gives 42, 18, 30 and 6.
    GreyPicture picture{4, 2, {100, 100, 100, 100, 40, 80, 120, 160}};
    DitherBottomUp(picture);
    EXPECT_EQ(picture.values, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 0}));

    Messages messages;
    const QImage ramp = GreyRows({{100, 100, 100, 100}, {40, 80, 120, 160}});
    const std::optional<ConvertedLogo> lsbFirst = ConvertFor(ramp, "Pocket Print RT21", messages);
    const std::optional<ConvertedLogo> msbFirst = ConvertFor(ramp, "RT-48", messages);
    ASSERT_TRUE(lsbFirst && msbFirst);
    // Black sets a bit. The top row is black at dots 1 and 2, 0x02 + 0x04; the bottom row at dots
    // 0, 1 and 3, 0x01 + 0x02 + 0x08. Four dots take one byte, so the second byte is the second
    // row.
    EXPECT_EQ(lsbFirst->bits[0], 0x06);
    EXPECT_EQ(lsbFirst->bits[1], 0x0B);
    EXPECT_EQ(msbFirst->bits[0], 0x60);
    EXPECT_EQ(msbFirst->bits[1], 0xD0);
}

TEST(LogoDither, OneBitPictureIsTakenAsItStands) {
    // Mid grey in both colours would dither; a 1-bit picture must not.
    QImage picture(16, 2, QImage::Format_Mono);
    // Index 0 is the light colour and index 1 the dark one; the dark one must come out black
    // everywhere, though as a grey of 100 it would pass an error on.
    picture.setColorTable({qRgb(250, 250, 250), qRgb(100, 100, 100)});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixel(x, y, (x + y) % 2);
    Messages messages;
    const std::optional<ConvertedLogo> logo = ConvertFor(picture, "KVD-630", messages);
    ASSERT_TRUE(logo);
    // The top row is dark at the odd dots, 01010101 or 0x55, and the next at the even ones, 0xAA.
    EXPECT_EQ(std::vector<std::uint8_t>(logo->Bitmap().begin(), logo->Bitmap().end()),
              (std::vector<std::uint8_t>{0x55, 0x55, 0xAA, 0xAA}));
}

TEST(LogoPicture, ShowsTheBitmapAsBlackDotsOnWhite) {
    QImage picture = Filled(10, 2, qRgb(255, 255, 255));
    picture.setPixel(9, 1, qRgb(0, 0, 0));
    Messages messages;
    for (const char* name : {"KVD-630", "Pocket Print RT21"}) {
        const std::optional<ConvertedLogo> logo = ConvertFor(picture, name, messages);
        ASSERT_TRUE(logo);
        const QImage shown = LogoPicture(*logo);
        // The picture is 10 dots wide again, not the 16 that its two bytes a row could hold.
        EXPECT_EQ(shown.size(), QSize(10, 2));
        EXPECT_EQ(shown.pixel(9, 1), qRgb(0, 0, 0)) << name;
        // Read in the wrong bit order, dot 9 would land on 14, beyond the picture, and the check
        // above would find white.
        EXPECT_EQ(shown.pixel(8, 1), qRgb(255, 255, 255)) << name;
    }
}

// Pictures larger than the logo: only the part it keeps is decoded, and that part must be exactly
// what the whole decode, cut, would have given.
namespace {

constexpr QSize Keep(384, 240);

// What ConvertLogoImage always did: decode the whole picture, then cut.
QImage WholeDecodeCut(const QString& path, QSize keep) {
    QImageReader reader(path);
    const QImage whole = reader.read();
    // The smaller of each dimension: 500 x 300 gives 384 x 240, 300 x 400 gives 300 x 240, and 900
    // x 100 gives 384 x 100.
    return whole.copy(QRect(QPoint(0, 0), whole.size().boundedTo(keep)));
}

std::vector<std::uint8_t> LogoBytes(const QImage& picture) {
    Messages messages;
    const std::optional<ConvertedLogo> logo = ConvertFor(picture, "KVD-630", messages);
    return logo ? logo->bits : std::vector<std::uint8_t>{};
}

} // namespace

class LogoFiles : public testing::Test {
protected:
    // A folder whose path holds no dot, so that a file name without one makes a dotless path.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/quillsetlogoXXXXXX")};
    Messages messages;

    QString Write(const QString& name, const QImage& picture, const char* format) const {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(picture.save(path, format));
        return path;
    }
    QString WriteBytes(const QString& name, const QByteArray& bytes) const {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The file's bytes decoded from memory, under the file's name, as they were decoded from it.
    void ExpectSameFromMemory(const QString& path, QSize keep, const QImage& fromFile) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const PictureSource source = PictureSource::InMemory(file.readAll(), QFileInfo(path).fileName());
        Messages inMemory;
        const std::optional<QImage> loaded = LoadLogoImage(source, keep, inMemory.Report());
        ASSERT_TRUE(loaded) << path.toStdString();
        EXPECT_EQ(loaded->format(), fromFile.format()) << path.toStdString();
        EXPECT_TRUE(*loaded == fromFile) << path.toStdString();
        EXPECT_EQ(inMemory.seen, std::vector<LogoMessage>{LogoMessage::Loaded});
    }
    // The logo's part of the file, as the whole decode cut to it gives it, from the file and from
    // memory alike.
    void ExpectTheWholeDecodeCut(const QString& path) {
        const QImage expected = WholeDecodeCut(path, Keep);
        ASSERT_FALSE(expected.isNull()) << path.toStdString();
        const std::optional<QImage> part = LoadLogoImage(path, Keep, messages.Report());
        ASSERT_TRUE(part);
        EXPECT_EQ(part->format(), expected.format());
        EXPECT_EQ(part->size(), expected.size());
        EXPECT_TRUE(*part == expected);
        EXPECT_EQ(LogoBytes(*part), LogoBytes(expected));
        EXPECT_EQ(messages.seen, std::vector<LogoMessage>{LogoMessage::Loaded});
        ExpectSameFromMemory(path, Keep, *part);
    }
};

TEST_F(LogoFiles, DecodesByExtensionOrByContent) {
    ASSERT_FALSE(folder.path().contains(QLatin1Char('.')));
    const QImage picture = Filled(8, 4, qRgb(0, 0, 0));
    // Two of the names lie about their content, so a decoder chosen by extension alone would fail.
    // The fourth has its only dots in the folder part, and these are enough for it to be tried.
    const QStringList paths{
        Write(QStringLiteral("capitals.BMP"), picture, "BMP"),
        Write(QStringLiteral("really-a-png.jpeg"), picture, "PNG"),
        Write(QStringLiteral("wrong-extension.bmp"), picture, "PNG"),
        Write(QStringLiteral("folder.with.dots/no-extension"), picture, "PNG"),
        Write(QStringLiteral("grey.pgm"), GreyRows({{0, 0, 0, 0, 0, 0, 0, 0}}), "PGM"),
    };
    for (const QString& path : paths) {
        // The list is shared by the whole fixture and would otherwise still hold the message of
        // the file before.
        messages.seen.clear();
        const std::optional<QImage> loaded = LoadLogoImage(path, QSize(384, 240), messages.Report());
        ASSERT_TRUE(loaded) << path.toStdString();
        EXPECT_EQ(messages.seen, std::vector<LogoMessage>{LogoMessage::Loaded}) << path.toStdString();
        ExpectSameFromMemory(path, QSize(384, 240), *loaded);
    }
    EXPECT_EQ(LogoMessageText(LogoMessage::Loaded).toStdString(), "Image loaded");
    EXPECT_FALSE(LogoMessageIsError(LogoMessage::Loaded));
}

TEST_F(LogoFiles, FailsWithoutADotWhenMissingAndWhenCorrupt) {
    const QImage picture = Filled(8, 4, qRgb(0, 0, 0));
    // The first is a sound BMP and is refused only because its path has no dot anywhere, which
    // relies on the folder's own path having none.
    const QStringList paths{
        Write(QStringLiteral("dotless"), picture, "BMP"),
        folder.filePath(QStringLiteral("missing.bmp")),
        WriteBytes(QStringLiteral("corrupt.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18)),
        WriteBytes(QStringLiteral("corrupt.bmp"), QByteArray("BM\x10\x00garbage", 11)),
    };
    for (const QString& path : paths) {
        messages.seen.clear();
        EXPECT_FALSE(LoadLogoImage(path, QSize(384, 240), messages.Report())) << path.toStdString();
        EXPECT_FALSE(ConvertLogoImage(path, 384, 240, LogoBitOrder::LsbLeft, messages.Report()));
        // Two messages, one from each call above: the conversion passes on the loader's failure
        // and adds none of its own.
        EXPECT_EQ(messages.seen, (std::vector<LogoMessage>{LogoMessage::LoadFailed, LogoMessage::LoadFailed}))
            << path.toStdString();
    }
    EXPECT_EQ(LogoMessageText(LogoMessage::LoadFailed).toStdString(), "Image load failed!");
}

TEST_F(LogoFiles, ConvertsAFileWithTheLimitsGiven) {
    const QString path = Write(QStringLiteral("wide.png"), Filled(800, 100, qRgb(0, 0, 0)), "PNG");
    // Width, rows and bit order are given directly, without a printer name; 384 dots make the 48
    // bytes a row checked below.
    const std::optional<ConvertedLogo> logo =
        ConvertLogoImage(path, 384, 240, LogoBitOrder::LsbLeft, messages.Report());
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->bytesPerRow, 48U);
    EXPECT_EQ(logo->rows, 100U);
    EXPECT_EQ(messages.seen, std::vector<LogoMessage>{LogoMessage::Loaded});
}

namespace {

// Bytes of every value, varied along and across the rows.
test::PngRowSource MixedBytes() {
    // Fills whatever length of row it is given, so one source serves all colour types and depths.
    // The product of i and y keeps a row from being just the one above with a constant added.
    return [](int y, std::vector<std::uint8_t>& row) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<std::uint8_t>(i * 31 + static_cast<std::size_t>(y) * 17 + ((i * y) >> 4));
    };
}

// Three bytes an entry, red, green and blue, as a PNG palette stores them.
QByteArray Palette(int entries) {
    QByteArray palette;
    for (int i = 0; i < entries; ++i)
        palette.append(static_cast<char>(i * 37))
            .append(static_cast<char>(255 - i))
            .append(static_cast<char>(i * 11));
    return palette;
}

struct PngCase {
    const char* name;
    std::function<bool(const QString& path)> write;
};

// Format and size are captured by value, since the lambda runs only when the test does. The
// default size is larger than Keep both ways.
PngCase QtWritten(const char* name, QImage::Format format, QSize size = {500, 300}) {
    return {name, [format, size](const QString& path) {
                return test::SamplePicture(size.width(), size.height(), format).save(path, "PNG");
            }};
}

PngCase HandWritten(const char* name, int colourType, int depth,
                    const std::function<void(test::PngLayout&)>& adjust = {}) {
    // The adjustment is applied here, once, and the finished layout copied into the lambda, so the
    // reference to adjust is not needed after the return.
    test::PngLayout layout(500, 300, colourType, depth);
    if (adjust)
        adjust(layout);
    return {name, [layout](const QString& path) { return test::WritePng(path, layout, MixedBytes()); }};
}

} // namespace

class LogoPngPart : public LogoFiles, public testing::WithParamInterface<PngCase> {};

TEST_P(LogoPngPart, GivesThePixelsOfTheWholeDecode) {
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(GetParam().write(path));
    ExpectTheWholeDecodeCut(path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogoPngPart,
    testing::Values(
        QtWritten("Rgb", QImage::Format_RGB32), QtWritten("RgbTaller", QImage::Format_RGB32, {300, 400}),
        QtWritten("RgbWider", QImage::Format_RGB32, {900, 100}), QtWritten("Argb", QImage::Format_ARGB32),
        QtWritten("Grey", QImage::Format_Grayscale8), QtWritten("Grey16", QImage::Format_Grayscale16),
        QtWritten("Rgba64", QImage::Format_RGBA64), QtWritten("Indexed", QImage::Format_Indexed8),
        QtWritten("Mono", QImage::Format_Mono), HandWritten("Grey1", 0, 1), HandWritten("Grey2", 0, 2),
        HandWritten("Grey4", 0, 4), HandWritten("Grey16Full", 0, 16),
        HandWritten("GreyKeyed", 0, 8,
                    [](test::PngLayout& png) { png.transparency = QByteArray("\x00\x40", 2); }),
        HandWritten("Grey16Keyed", 0, 16,
                    [](test::PngLayout& png) { png.transparency = QByteArray("\x12\x34", 2); }),
        HandWritten("GreyAlpha", 4, 8), HandWritten("GreyAlpha16", 4, 16), HandWritten("Rgb16", 2, 16),
        HandWritten("RgbKeyed", 2, 8,
                    [](test::PngLayout& png) {
                        png.transparency = QByteArray("\x00\x1f\x00\x3e\x00\x5d", 6);
                    }),
        HandWritten("Rgba16", 6, 16),
        HandWritten("Palette2", 3, 2,
                    [](test::PngLayout& png) {
                        png.palette = Palette(4);
                        png.transparency = QByteArray("\x80", 1);
                    }),
        HandWritten("Palette4", 3, 4, [](test::PngLayout& png) { png.palette = Palette(16); }),
        HandWritten("Palette8Short", 3, 8,
                    [](test::PngLayout& png) {
                        png.palette = Palette(200);
                        png.transparency = QByteArray("\x00\x10\x20", 3);
                    }),
        HandWritten("SmallChunksAndText", 2, 8,
                    [](test::PngLayout& png) {
                        png.ancillary = true;
                        png.chunkBytes = 1000;
                    }),
        HandWritten("Interlaced", 6, 8, [](test::PngLayout& png) { png.interlaced = true; }),
        HandWritten("InterlacedGrey1", 0, 1, [](test::PngLayout& png) { png.interlaced = true; }),
        HandWritten("InterlacedGrey2", 0, 2, [](test::PngLayout& png) { png.interlaced = true; }),
        HandWritten("InterlacedPalette4", 3, 4,
                    [](test::PngLayout& png) {
                        png.interlaced = true;
                        png.palette = Palette(16);
                    }),
        HandWritten("InterlacedRgb16", 2, 16, [](test::PngLayout& png) { png.interlaced = true; }),
        HandWritten("InterlacedGreyAlphaSmallChunks", 4, 8,
                    [](test::PngLayout& png) {
                        png.interlaced = true;
                        png.chunkBytes = 700;
                    }),
        // Five rows: the passes that start further down hold nothing, not even a filter type.
        HandWritten("InterlacedFiveRows", 2, 8,
                    [](test::PngLayout& png) {
                        png.interlaced = true;
                        png.height = 5;
                    }),
        // Three columns, fewer than the first pass's step.
        HandWritten("InterlacedNarrowPart", 6, 8,
                    [](test::PngLayout& png) {
                        png.interlaced = true;
                        png.width = 3;
                    })),
    [](const testing::TestParamInfo<PngCase>& row) { return std::string(row.param.name); });

struct JpegCase {
    const char* name;
    QImage::Format format;
    // A progressive file spreads each pixel over several scans, so even the top rows need data
    // from the whole length of the file.
    bool progressive;
};

class LogoJpegPart : public LogoFiles, public testing::WithParamInterface<JpegCase> {};

TEST_P(LogoJpegPart, ClippedDecodeGivesThePixelsOfTheWholeDecode) {
    const QString path = folder.filePath(QStringLiteral("picture.jpg"));
    QImageWriter writer(path, "jpeg");
    // Must be set before write, which encodes the picture at once.
    writer.setProgressiveScanWrite(GetParam().progressive);
    ASSERT_TRUE(writer.write(test::SamplePicture(500, 300, GetParam().format)));
    const QImage expected = WholeDecodeCut(path, Keep);
    const std::optional<QImage> part = LoadLogoImage(path, Keep, messages.Report());
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), Keep);
    // Equal to the bit, although JPEG is lossy: both decodes start from the same data, so the
    // clipping may not alter even the pixels along the cut.
    EXPECT_TRUE(*part == expected);
    ExpectSameFromMemory(path, Keep, *part);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LogoJpegPart,
                         testing::Values(JpegCase{"Colour", QImage::Format_RGB32, false},
                                         JpegCase{"ColourProgressive", QImage::Format_RGB32, true},
                                         JpegCase{"Grey", QImage::Format_Grayscale8, false},
                                         JpegCase{"GreyProgressive", QImage::Format_Grayscale8, true}),
                         [](const testing::TestParamInfo<JpegCase>& row) {
                             return std::string(row.param.name);
                         });

// A PNG damaged in the part the logo keeps fails as it did; one damaged only further on is never
// read there, and gives its part.
TEST_F(LogoFiles, PngDamagedWhereTheLogoReadsFails) {
    // Only the first 240 of the 2000 rows are kept, so most of the file lies below what the logo
    // needs.
    test::PngLayout layout(500, 2000, 2, 8);
    layout.chunkBytes = 4096;
    const QString path = folder.filePath(QStringLiteral("whole.png"));
    ASSERT_TRUE(test::WritePng(path, layout, MixedBytes()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // A PNG chunk has its four-letter type right before its data, so four bytes on is the first
    // byte of the compressed rows.
    const qsizetype firstData = whole.indexOf("IDAT") + 4;

    QByteArray flipped = whole;
    // One bit near the start of the data, which the first rows depend on.
    flipped[firstData + 100] = static_cast<char>(flipped[firstData + 100] ^ 0x01);
    QByteArray cutInTheRows = whole.left(firstData + 2000);
    // Three quarters of the file hold far more than the first 240 rows, so the missing end is
    // never reached.
    QByteArray cutFarBelow = whole.left(whole.size() * 3 / 4);
    for (const auto& [name, bytes, loads] :
         {std::tuple{"flipped.png", flipped, false}, std::tuple{"cut-in-rows.png", cutInTheRows, false},
          std::tuple{"cut-far-below.png", cutFarBelow, true}}) {
        messages.seen.clear();
        const QString damaged = WriteBytes(QLatin1String(name), bytes);
        EXPECT_EQ(LoadLogoImage(damaged, Keep, messages.Report()).has_value(), loads) << name;
        EXPECT_EQ(messages.seen,
                  std::vector<LogoMessage>{loads ? LogoMessage::Loaded : LogoMessage::LoadFailed})
            << name;
    }
}

// Of an interlaced PNG every pass before the seventh is read whole, and the seventh as far as the
// logo's rows: a file damaged in the first pass fails, one cut short past the logo's rows of the
// seventh gives its part, which a whole decode would refuse.
TEST_F(LogoFiles, InterlacedPngIsReadAsFarAsTheLogosRows) {
    test::PngLayout layout(500, 2000, 2, 8);
    layout.interlaced = true;
    layout.chunkBytes = 4096;
    const QString path = folder.filePath(QStringLiteral("interlaced.png"));
    ASSERT_TRUE(test::WritePng(path, layout, MixedBytes()));
    const QImage expected = WholeDecodeCut(path, Keep);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const qsizetype firstData = whole.indexOf("IDAT") + 4;
    QByteArray flipped = whole;
    flipped[firstData + 100] = static_cast<char>(flipped[firstData + 100] ^ 0x01);
    const QString damaged = WriteBytes(QStringLiteral("flipped.png"), flipped);
    EXPECT_FALSE(LoadLogoImage(damaged, Keep, messages.Report()));
    const QString cutShort = WriteBytes(QStringLiteral("cut-short.png"), whole.left(whole.size() * 9 / 10));
    EXPECT_TRUE(QImageReader(cutShort).read().isNull());
    const std::optional<QImage> part = LoadLogoImage(cutShort, Keep, messages.Report());
    ASSERT_TRUE(part);
    EXPECT_TRUE(*part == expected);
}

namespace {

// An 8-bit BMP in runs of one colour index, each run's from its first pixel: a picture of any size
// in a small file, which the decoder must still decode whole.
QByteArray RunLengthBmp(int width, int height, int run, const std::function<int(int x, int y)>& index) {
    // Each run is a pair, count and colour index. The count is a single byte, so run must not be
    // above 255, and index has to be constant over a run since it is asked only for the first
    // pixel.
    QByteArray runs;
    // From the last row to the first, as a BMP with a positive height is stored bottom up.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; x += run)
            runs.append(static_cast<char>(std::min(run, width - x))).append(static_cast<char>(index(x, y)));
        // A zero count starts an escape: 0 0 ends the row, and 0 1 after the last row ends the
        // bitmap.
        runs.append('\0').append('\0');
    }
    runs.append('\0').append('\1');
    QByteArray file;
    // Writes the low byte first, the byte order of a BMP's numbers.
    const auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // File header, info header and a palette of 256 entries of four bytes: 14 + 40 + 1024 = 1078.
    const std::uint32_t dataStart = 14 + 40 + 256 * 4;
    file.append("BM");
    put(dataStart + static_cast<std::uint32_t>(runs.size()), 4);
    put(0, 4);
    put(dataStart, 4);
    // The info header in its fixed order: its own size, width, height, planes, bits a pixel,
    // compression (1 is 8-bit run length), data size, the two resolutions, colours used and
    // colours that matter. The order and the byte widths must stay as they are.
    for (const auto& [value, bytes] : {std::pair{40u, 4},
                                       {static_cast<std::uint32_t>(width), 4},
                                       {static_cast<std::uint32_t>(height), 4},
                                       {1u, 2},
                                       {8u, 2},
                                       {1u, 4},
                                       {static_cast<std::uint32_t>(runs.size()), 4},
                                       {2835u, 4},
                                       {2835u, 4},
                                       {256u, 4},
                                       {0u, 4}})
        put(value, bytes);
    // qRgb holds blue in its lowest byte, so writing the low byte first gives the blue, green, red
    // order that a BMP palette has.
    for (int i = 0; i < 256; ++i)
        put(qRgb(i, 255 - i, (i * 7) & 0xFF), 4);
    return file + runs;
}

} // namespace

// 12000 x 12000 at one byte a pixel is 144 MB, past the 128 MB that the decoder refuses by itself:
// the runs are played from the file's start, and only the part's pixels are held.
TEST_F(LogoFiles, RunLengthBmpLargerThanTheDecodersOwnLimit) {
    const auto index = [](int x, int y) { return (x / 200 + y / 8) % 256; };
    const QString path = WriteBytes(QStringLiteral("large.bmp"), RunLengthBmp(12000, 12000, 200, index));
    const std::optional<QImage> part = LoadLogoImage(path, Keep, messages.Report());
    ASSERT_TRUE(part);
    ASSERT_EQ(part->size(), Keep);
    for (int y = 0; y < Keep.height(); ++y)
        for (int x = 0; x < Keep.width(); ++x)
            ASSERT_EQ(part->pixel(x, y), qRgb(index(x, y), 255 - index(x, y), (index(x, y) * 7) & 0xFF))
                << x << ", " << y;
    EXPECT_EQ(messages.seen, std::vector<LogoMessage>{LogoMessage::Loaded});
}

// A picture decoded whole, past the decoder's own limit (lowered here to 1 MB): the limit is raised
// for that one picture, as far as it needs, and put back after it.
TEST_F(LogoFiles, WholeDecodeOfAPictureLargerThanTheDecodersOwnLimit) {
    const int saved = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    const QString path =
        Write(QStringLiteral("large.ppm"), test::SamplePicture(1000, 600, QImage::Format_RGB32), "PPM");
    const std::optional<QImage> part = LoadLogoImage(path, Keep, messages.Report());
    EXPECT_EQ(QImageReader::allocationLimit(), 1);
    QImageReader::setAllocationLimit(saved);
    ASSERT_TRUE(part);
    ASSERT_EQ(part->size(), Keep);
    for (const auto& [x, y] : {std::pair{0, 0}, {383, 0}, {100, 200}, {383, 239}})
        EXPECT_EQ(part->pixel(x, y), test::SampleColour(x, y)) << x << ", " << y;
}

namespace {

// A small progressive JPEG whose frame header claims the size given.
QByteArray ProgressiveJpegClaiming(int width, int height) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(test::SamplePicture(64, 64, QImage::Format_RGB32));
    QByteArray bytes = buffer.data();
    // FF C2 marks the frame header of a progressive JPEG. After the marker come two bytes of
    // length and one of precision, so the height is at 5 and 6 and the width at 7 and 8, high byte
    // first: 60000 is written as EA 60.
    const qsizetype frame = bytes.indexOf("\xFF\xC2");
    for (const auto& [offset, value] : {std::pair{5, height >> 8}, {6, height}, {7, width >> 8}, {8, width}})
        bytes[frame + offset] = static_cast<char>(value & 0xFF);
    return bytes;
}

} // namespace

struct TooLargeCase {
    const char* name;
    // A function, so the bytes are made when the test runs and not while the cases are being
    // registered.
    std::function<QByteArray()> bytes;
    QSize picture;
};

class LogoTooLarge : public LogoFiles, public testing::WithParamInterface<TooLargeCase> {};

TEST_P(LogoTooLarge, IsRefusedWithItsSizeBeforeAnyDecoding) {
    const TooLargeCase& c = GetParam();
    const QString path = WriteBytes(QLatin1String(c.name), c.bytes());
    EXPECT_FALSE(ConvertLogoImage(path, 384, 240, LogoBitOrder::LsbLeft, messages.Report()));
    // One message in all: the refusal carries the picture's size, and no load failure follows it.
    ASSERT_EQ(messages.seen, std::vector<LogoMessage>({{LogoMessage::TooLarge, c.picture}}));
    EXPECT_TRUE(LogoMessageIsError(messages.seen[0]));
    EXPECT_EQ(LogoMessageText(messages.seen[0]).toStdString(),
              QStringLiteral("the picture is too large to read: %1 x %2")
                  .arg(c.picture.width())
                  .arg(c.picture.height())
                  .toStdString());
}

namespace {

// Goes by way of a file because the writer takes a path. The bytes are read into memory before the
// folder removes itself on return, and a failure gives an empty array.
QByteArray PngHeaderOnly(const test::PngLayout& layout) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("header.png"));
    if (!test::WritePngHeader(path, layout))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// None of these holds the pixels it claims, so a decoder that began on one would fail in another
// way; only the size in the header can give the message expected. For wide.png, 240 rows at 8 MB
// each would be 1.92 GB.
INSTANTIATE_TEST_SUITE_P(
    Formats, LogoTooLarge,
    testing::Values(
        // Decoded whole: 3.6 GB at 4 bytes a pixel.
        TooLargeCase{"huge.ppm", [] { return QByteArray("P6\n30000 30000\n255\n"); }, {30000, 30000}},
        TooLargeCase{"interlaced.png",
                     [] {
                         test::PngLayout interlaced(30000, 30000, 6, 8);
                         // Interlacing spreads the pixels of the top rows over passes that each
                         // cover the whole picture, so the logo's part cannot be had by reading
                         // the first rows alone.
                         interlaced.interlaced = true;
                         return PngHeaderOnly(interlaced);
                     },
                     {30000, 30000}},
        // Its rows alone, at 8 MB each, pass the ceiling long before the logo's 240.
        TooLargeCase{
            "wide.png", [] { return PngHeaderOnly(test::PngLayout(1000000, 1000, 6, 16)); }, {1000000, 1000}},
        // Progressive: the decoder gathers every block of the picture before its first row.
        TooLargeCase{
            "progressive.jpg", [] { return ProgressiveJpegClaiming(60000, 60000); }, {60000, 60000}}),
    [](const testing::TestParamInfo<TooLargeCase>& row) {
        std::string name = row.param.name;
        // A test name may not contain a dot, so "huge.ppm" becomes "huge"; what is left must
        // differ from case to case.
        name.erase(name.find('.'));
        return name;
    });

// BMP rows sit at known places: only those the logo keeps are read, and the part must be exactly
// what the whole decode, cut, gives, for every kind of BMP.
struct BmpCase {
    const char* name;
    test::BmpLayout layout;
};

namespace {

// Odd sizes, so that rows are padded and the part ends inside a byte of the 1 and 4-bit rows.
BmpCase Bmp(const char* name, int bits, const std::function<void(test::BmpLayout&)>& adjust = {}) {
    test::BmpLayout layout(499, 301, bits);
    if (adjust)
        adjust(layout);
    return {name, layout};
}

} // namespace

class LogoBmpPart : public LogoFiles, public testing::WithParamInterface<BmpCase> {};

TEST_P(LogoBmpPart, GivesThePixelsOfTheWholeDecode) {
    const QString path = WriteBytes(QStringLiteral("picture.bmp"), test::BmpFile(GetParam().layout));
    ExpectTheWholeDecodeCut(path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogoBmpPart,
    testing::Values(
        Bmp("Mono", 1), Bmp("MonoTopDown", 1, [](test::BmpLayout& bmp) { bmp.topDown = true; }),
        Bmp("Four", 4), Bmp("FourOfTenColours", 4, [](test::BmpLayout& bmp) { bmp.colours = 10; }),
        Bmp("Eight", 8), Bmp("EightTopDown", 8, [](test::BmpLayout& bmp) { bmp.topDown = true; }),
        Bmp("EightOf200Colours", 8, [](test::BmpLayout& bmp) { bmp.colours = 200; }),
        Bmp("EightWithAGapBeforeThePixels", 8, [](test::BmpLayout& bmp) { bmp.pixelsAfter = 22; }),
        Bmp("Sixteen", 16),
        Bmp("SixteenBitFields", 16,
            [](test::BmpLayout& bmp) {
                bmp.compression = 3;
                bmp.masks = {0xF800, 0x07E0, 0x001F, 0};
            }),
        Bmp("TwentyFour", 24), Bmp("TwentyFourTopDown", 24, [](test::BmpLayout& bmp) { bmp.topDown = true; }),
        Bmp("ThirtyTwo", 32),
        Bmp("ThirtyTwoBitFields", 32,
            [](test::BmpLayout& bmp) {
                bmp.compression = 3;
                bmp.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0};
            }),
        Bmp("ThirtyTwoWithAlpha", 32,
            [](test::BmpLayout& bmp) {
                bmp.headerBytes = 108;
                bmp.compression = 3;
                bmp.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
            }),
        Bmp("TwentyFourVersion5", 24, [](test::BmpLayout& bmp) { bmp.headerBytes = 124; }),
        Bmp("EightOs2", 8, [](test::BmpLayout& bmp) { bmp.headerBytes = 64; }),
        Bmp("EightCoreHeader", 8, [](test::BmpLayout& bmp) { bmp.headerBytes = 12; }),
        Bmp("TwentyFourCoreHeader", 24, [](test::BmpLayout& bmp) { bmp.headerBytes = 12; }),
        Bmp("RunLength8", 8, [](test::BmpLayout& bmp) { bmp.compression = 1; }),
        Bmp("RunLength8TopDown", 8,
            [](test::BmpLayout& bmp) {
                bmp.compression = 1;
                bmp.topDown = true;
            }),
        Bmp("RunLength8PastTheRowsEnd", 8,
            [](test::BmpLayout& bmp) {
                bmp.compression = 1;
                bmp.overflowBy = 200;
            }),
        Bmp("RunLength4", 4, [](test::BmpLayout& bmp) { bmp.compression = 2; }),
        Bmp("RunLength4OfSixColours", 4,
            [](test::BmpLayout& bmp) {
                bmp.compression = 2;
                bmp.colours = 6;
            }),
        Bmp("RunLength4PastTheRowsEnd", 4,
            [](test::BmpLayout& bmp) {
                bmp.compression = 2;
                bmp.overflowBy = 201;
                bmp.topDown = true;
            })),
    [](const testing::TestParamInfo<BmpCase>& row) { return std::string(row.param.name); });

namespace {

// A file in memory that counts the bytes read from it.
class CountingBuffer : public QBuffer {
public:
    explicit CountingBuffer(const QByteArray& bytes) {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
    qint64 BytesRead() const { return read_; }

protected:
    qint64 readData(char* data, qint64 size) override {
        const qint64 got = QBuffer::readData(data, size);
        read_ += std::max<qint64>(got, 0);
        return got;
    }

private:
    qint64 read_ = 0;
};

} // namespace

// Of a 24-bit picture of 3000 rows, 9 MB, the 240 rows the logo keeps, 384 pixels of each, are read
// and the headers: some 280 KB, wherever the rows are stored.
TEST(LogoBmpRows, ReadsOnlyTheRowsTheLogoKeeps) {
    for (const bool topDown : {false, true}) {
        test::BmpLayout layout(1000, 3000, 24);
        layout.topDown = topDown;
        CountingBuffer file(test::BmpFile(layout));
        const FilePart part = CutBmpTopLeft(file, Keep);
        ASSERT_EQ(part.outcome, FilePart::Outcome::Cut) << topDown;
        EXPECT_LE(file.BytesRead(), 54 + 2 * 54 + 240 * 384 * 3) << topDown;
        QImage cut;
        ASSERT_TRUE(cut.loadFromData(part.bytes, "BMP"));
        EXPECT_EQ(cut.size(), Keep);
    }
}

// A top-down file holds the logo's rows first: one cut short below them still gives the part.
TEST_F(LogoFiles, TopDownBmpCutShortBelowThePartGivesThePart) {
    test::BmpLayout layout(499, 301, 24);
    layout.topDown = true;
    const QByteArray whole = test::BmpFile(layout);
    const QString full = WriteBytes(QStringLiteral("full.bmp"), whole);
    const QString cutShort = WriteBytes(QStringLiteral("short.bmp"), whole.left(54 + 250 * 1500));
    const std::optional<QImage> part = LoadLogoImage(cutShort, Keep, messages.Report());
    ASSERT_TRUE(part);
    EXPECT_TRUE(*part == WholeDecodeCut(full, Keep));
    EXPECT_EQ(messages.seen, std::vector<LogoMessage>{LogoMessage::Loaded});
}

// A GIF codes its rows one after another: only the stream up to the logo's rows is decoded, and
// the part must be exactly what the whole decode, cut, gives.
struct GifCase {
    const char* name;
    test::GifLayout layout;
};

namespace {

GifCase Gif(const char* name, const std::function<void(test::GifLayout&)>& adjust = {}) {
    test::GifLayout layout(499, 301);
    if (adjust)
        adjust(layout);
    return {name, layout};
}

std::vector<QRgb> GifColours() {
    std::vector<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(qRgb((i * 37) & 0xFF, 255 - i, (i * 11) & 0xFF));
    return colours;
}

// Runs of one index, which the coder codes as ever longer strings, and indexes that change at
// every pixel.
test::GifIndexSource GifIndexes(const test::GifLayout& layout) {
    const int colours = 1 << layout.colourBits;
    return [colours](int x, int y) { return (x % 17 < 9 ? x / 9 + y / 5 : x * 7 + y * 3) % colours; };
}

} // namespace

class LogoGifPart : public LogoFiles, public testing::WithParamInterface<GifCase> {};

TEST_P(LogoGifPart, GivesThePixelsOfTheWholeDecode) {
    const test::GifLayout& layout = GetParam().layout;
    const QString path = folder.filePath(QStringLiteral("picture.gif"));
    ASSERT_TRUE(test::WriteGif(path, layout, GifColours(), GifIndexes(layout)));
    ExpectTheWholeDecodeCut(path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogoGifPart,
    testing::Values(Gif("Plain"), Gif("Interlaced", [](test::GifLayout& gif) { gif.interlaced = true; }),
                    Gif("Transparent", [](test::GifLayout& gif) { gif.transparent = 5; }),
                    Gif("InterlacedTransparent",
                        [](test::GifLayout& gif) {
                            gif.interlaced = true;
                            gif.transparent = 200;
                        }),
                    Gif("LocalColourTable", [](test::GifLayout& gif) { gif.localTable = true; }),
                    Gif("SixteenColours", [](test::GifLayout& gif) { gif.colourBits = 4; }),
                    Gif("TwoColours", [](test::GifLayout& gif) { gif.colourBits = 1; }),
                    Gif("ExtensionsBeforeThePicture", [](test::GifLayout& gif) { gif.extensions = true; }),
                    // Decoded whole: the first picture does not fill the screen.
                    Gif("PictureInsideTheScreen",
                        [](test::GifLayout& gif) {
                            gif.place = {7, 3};
                        })),
    [](const testing::TestParamInfo<GifCase>& row) { return std::string(row.param.name); });

// Of 3000 rows the 240 the logo keeps are decoded: a tenth of the stream or so, and about half of
// it for an interlaced picture, whose last pass holds every other row.
TEST(LogoGifRows, DecodesTheStreamAsFarAsTheLogosRows) {
    for (const bool interlaced : {false, true}) {
        test::GifLayout layout(1000, 3000);
        layout.interlaced = interlaced;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("rows.gif"));
        // Noise, which LZW hardly shortens: the file is about as long as its pixels.
        ASSERT_TRUE(test::WriteGif(path, layout, GifColours(), [](int x, int y) {
            const auto mixed =
                (static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u);
            return static_cast<int>((mixed >> 13) & 0xFF);
        }));
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray whole = written.readAll();
        CountingBuffer file(whole);
        const FilePart part = CutGifTopLeft(file, Keep);
        ASSERT_EQ(part.outcome, FilePart::Outcome::Cut) << interlaced;
        EXPECT_LT(file.BytesRead(), whole.size() * (interlaced ? 6 : 1) / 10) << interlaced;
        QImage cut;
        ASSERT_TRUE(cut.loadFromData(part.bytes, "GIF"));
        EXPECT_EQ(cut.size(), Keep);
    }
}

// A TIFF keeps its rows in strips or tiles that each decode on their own: only those that hold the
// logo's rows are read, and the part must be exactly what the whole decode, cut, gives.
struct TiffCase {
    const char* name;
    std::function<QByteArray()> file;
};

namespace {

// Qt's writer, uncompressed or LZW-compressed, in its strips of some 4 MB (one here).
TiffCase QtTiff(const char* name, QImage::Format format, bool lzw, QSize size = {499, 301}) {
    return {name, [=] {
                QBuffer buffer;
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "tiff");
                writer.setCompression(lzw ? 1 : 0);
                writer.write(test::SamplePicture(size.width(), size.height(), format));
                return buffer.data();
            }};
}

TiffCase HandTiff(const char* name, int samples, const std::function<void(test::TiffLayout&)>& adjust = {}) {
    test::TiffLayout layout(499, 301, samples);
    if (adjust)
        adjust(layout);
    return {name, [layout] { return test::TiffFile(layout); }};
}

} // namespace

class LogoTiffPart : public LogoFiles, public testing::WithParamInterface<TiffCase> {};

TEST_P(LogoTiffPart, GivesThePixelsOfTheWholeDecode) {
    const QString path = WriteBytes(QStringLiteral("picture.tif"), GetParam().file());
    ExpectTheWholeDecodeCut(path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogoTiffPart,
    testing::Values(
        QtTiff("QtRgb", QImage::Format_RGB32, false), QtTiff("QtRgbLzw", QImage::Format_RGB32, true),
        QtTiff("QtArgbLzw", QImage::Format_ARGB32, true), QtTiff("QtGrey", QImage::Format_Grayscale8, false),
        QtTiff("QtGrey16Lzw", QImage::Format_Grayscale16, true), QtTiff("QtMono", QImage::Format_Mono, false),
        QtTiff("QtIndexedLzw", QImage::Format_Indexed8, true),
        QtTiff("QtRgba64", QImage::Format_RGBA64, false),
        // Strips of 30 000 bytes and more: several strips hold the logo's rows.
        QtTiff("QtRgbLzwTall", QImage::Format_RGB32, true, {2000, 1200}), HandTiff("Rgb", 3),
        HandTiff("RgbBigEndian", 3, [](test::TiffLayout& tiff) { tiff.bigEndian = true; }),
        HandTiff("RgbInPlanes", 3, [](test::TiffLayout& tiff) { tiff.planar = true; }),
        HandTiff("RgbOneStrip", 3, [](test::TiffLayout& tiff) { tiff.rowsPerStrip = 301; }),
        HandTiff("RgbaWithAlpha", 4), HandTiff("Grey16", 1, [](test::TiffLayout& tiff) { tiff.bits = 16; }),
        HandTiff("Grey1", 1, [](test::TiffLayout& tiff) { tiff.bits = 1; }),
        HandTiff("RgbTiles", 3,
                 [](test::TiffLayout& tiff) {
                     tiff.tile = {64, 48};
                 }),
        HandTiff("RgbTilesInPlanes", 3,
                 [](test::TiffLayout& tiff) {
                     tiff.tile = {32, 32};
                     tiff.planar = true;
                 }),
        HandTiff("RgbWithAnExifDirectory", 3, [](test::TiffLayout& tiff) { tiff.exif = true; }),
        // Decoded whole: turned over, its top rows are the file's last.
        HandTiff("RgbUpsideDown", 3, [](test::TiffLayout& tiff) { tiff.orientation = 3; })),
    [](const testing::TestParamInfo<TiffCase>& row) { return std::string(row.param.name); });

// Of 3000 rows in strips of 16 the 240 the logo keeps are read, 384 pixels of each, and the
// directory with its tables of the 188 strips of each plane.
TEST(LogoTiffRows, ReadsOnlyTheStripsTheLogoKeeps) {
    for (const bool planar : {false, true}) {
        test::TiffLayout layout(1000, 3000, 3);
        layout.planar = planar;
        CountingBuffer file(test::TiffFile(layout));
        const FilePart part = CutTiffTopLeft(file, Keep, ReadCeilingBytes);
        ASSERT_EQ(part.outcome, FilePart::Outcome::Cut) << planar;
        EXPECT_LE(file.BytesRead(), 1000 + 3 * 188 * 2 * 4 + 240 * 384 * 3) << planar;
        QImage cut;
        ASSERT_TRUE(cut.loadFromData(part.bytes, "TIFF"));
        EXPECT_EQ(cut.size(), Keep);
    }
}

// A WebP picture is decoded by its own decoder as far as a corner a little larger than the part:
// the part must be exactly what the whole decode, cut, gives.
struct WebpCase {
    const char* name;
    QImage::Format format;
    int quality; // 100: lossless
    QSize size;
    bool profile;
};

class LogoWebpPart : public LogoFiles, public testing::WithParamInterface<WebpCase> {};

TEST_P(LogoWebpPart, GivesThePixelsOfTheWholeDecode) {
    const WebpCase& c = GetParam();
    QImage picture = test::SamplePicture(c.size.width(), c.size.height(), c.format);
    if (c.profile)
        picture.setColorSpace(QColorSpace::SRgb);
    const QString path = folder.filePath(QStringLiteral("picture.webp"));
    QImageWriter writer(path, "webp");
    writer.setQuality(c.quality);
    ASSERT_TRUE(writer.write(picture));
    ExpectTheWholeDecodeCut(path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogoWebpPart,
    testing::Values(WebpCase{"Lossy", QImage::Format_RGB32, 75, {499, 301}, false},
                    WebpCase{"LossyWithAlpha", QImage::Format_ARGB32, 60, {499, 301}, false},
                    WebpCase{"Lossless", QImage::Format_RGB32, 100, {499, 301}, false},
                    WebpCase{"LosslessWithAlpha", QImage::Format_ARGB32, 100, {450, 500}, false},
                    // The corner reaches the picture's edge.
                    WebpCase{"LossyJustLarger", QImage::Format_RGB32, 80, {390, 245}, false},
                    WebpCase{"LossyTall", QImage::Format_RGB32, 90, {300, 900}, false},
                    // Decoded whole: the colour profile is the decoder's to apply.
                    WebpCase{"LossyWithAProfile", QImage::Format_RGB32, 75, {499, 301}, true}),
    [](const testing::TestParamInfo<WebpCase>& row) { return std::string(row.param.name); });

// A progressive JPEG is read through every scan, but only the part's blocks keep their
// coefficients: the part, coded again in one scan, must be exactly what the whole decode, cut,
// gives, whatever the sampling, the restarts, the tables and the scans.
struct ProgressiveCase {
    const char* name;
    test::JpegLayout layout;
    bool cut; // false: decoded whole, as the reader does not take the file
};

namespace {

ProgressiveCase Progressive(const char* name, const std::function<void(test::JpegLayout&)>& adjust = {},
                            bool cut = true) {
    test::JpegLayout layout(499, 301);
    if (adjust)
        adjust(layout);
    return {name, layout, cut};
}

} // namespace

class LogoProgressivePart : public LogoFiles, public testing::WithParamInterface<ProgressiveCase> {};

TEST_P(LogoProgressivePart, GivesThePixelsOfTheWholeDecode) {
    const QByteArray bytes = test::JpegFile(GetParam().layout);
    const QString path = WriteBytes(QStringLiteral("picture.jpg"), bytes);
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(CutProgressiveJpegTopLeft(file, Keep, ReadCeilingBytes).outcome == FilePart::Outcome::Cut,
              GetParam().cut);
    ExpectTheWholeDecodeCut(path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogoProgressivePart,
    testing::Values(
        Progressive("Colour420"),
        Progressive("Colour444",
                    [](test::JpegLayout& jpeg) {
                        jpeg.sampling = {1, 1};
                    }),
        Progressive("Colour422",
                    [](test::JpegLayout& jpeg) {
                        jpeg.sampling = {2, 1};
                    }),
        Progressive("Colour411",
                    [](test::JpegLayout& jpeg) {
                        jpeg.sampling = {4, 1};
                    }),
        Progressive("Colour440",
                    [](test::JpegLayout& jpeg) {
                        jpeg.sampling = {1, 2};
                    }),
        Progressive("Grey",
                    [](test::JpegLayout& jpeg) {
                        jpeg.components = 1;
                        jpeg.sampling = {1, 1};
                    }),
        // One component of 2 by 2: a scan of it alone goes block by block all the same.
        Progressive("GreyTwoByTwo", [](test::JpegLayout& jpeg) { jpeg.components = 1; }),
        Progressive("Cmyk",
                    [](test::JpegLayout& jpeg) {
                        jpeg.components = 4;
                        jpeg.sampling = {1, 1};
                    }),
        Progressive("Restarts", [](test::JpegLayout& jpeg) { jpeg.restartBlocks = 7; }),
        Progressive("RestartsEveryBlock",
                    [](test::JpegLayout& jpeg) {
                        jpeg.restartBlocks = 1;
                        jpeg.sampling = {1, 1};
                    }),
        Progressive("OptimisedTables",
                    [](test::JpegLayout& jpeg) {
                        jpeg.optimised = true;
                        jpeg.quality = 92;
                    }),
        Progressive("LowQuality", [](test::JpegLayout& jpeg) { jpeg.quality = 20; }),
        Progressive("BandsOnly",
                    [](test::JpegLayout& jpeg) { jpeg.script = test::JpegLayout::Script::BandsOnly; }),
        // Decoded whole: the decoder smooths the blocks of a file that leaves bits out.
        Progressive(
            "LastBitsLeft",
            [](test::JpegLayout& jpeg) { jpeg.script = test::JpegLayout::Script::LastBitsLeft; }, false),
        // Decoded as far as the part's rows by Qt's decoder.
        Progressive(
            "OneScan", [](test::JpegLayout& jpeg) { jpeg.script = test::JpegLayout::Script::OneScan; },
            false),
        // Just larger than the part: the blocks kept reach the picture's edge.
        Progressive("JustLarger",
                    [](test::JpegLayout& jpeg) {
                        jpeg.width = 390;
                        jpeg.height = 245;
                    })),
    [](const testing::TestParamInfo<ProgressiveCase>& row) { return std::string(row.param.name); });
