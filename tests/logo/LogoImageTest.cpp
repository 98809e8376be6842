// Image files to the printer's logo bitmap, on small generated pictures.
#include "logo/LogoImage.h"

#include "logo/GreyDither.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace quillset;

namespace {

// Every message the conversion gives, in order.
struct Messages {
    std::vector<LogoMessage> seen;
    LogoReport Report() {
        return [this](LogoMessage message) { seen.push_back(message); };
    }
};

QImage Filled(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

QImage GreyRows(const std::vector<std::vector<int>>& rows) {
    QImage picture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int value = rows[y][x];
            picture.setPixel(x, y, qRgb(value, value, value));
        }
    return picture;
}

std::optional<ConvertedLogo> ConvertFor(const QImage& picture, std::string_view printerName,
                                        Messages& messages) {
    const LogoLimits limits = LogoLimitsFor(printerName);
    return ConvertLogoPicture(picture, limits.widthDots, limits.rows, limits.storeOrder, messages.Report());
}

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
    EXPECT_EQ(logo->bits.size(), (c.rows + LogoBlankRows) * c.bytesPerRow);
    EXPECT_NE(logo->bits[0], 0);
    EXPECT_TRUE(messages.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Models, LogoCut,
                         testing::Values(CutCase{"Pocket Print RT21", 800, 100, 48, 100},
                                         CutCase{"RT37 Mobile", 384, 300, 48, 240},
                                         CutCase{"KVD-730", 700, 200, 72, 200},
                                         CutCase{"KVD-630", 1000, 1000, 48, 240},
                                         CutCase{"", 500, 20, 48, 20}));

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
    EXPECT_STREQ(LogoMessageText(LogoMessage::TooBig), "Image too big!!");
    EXPECT_TRUE(LogoMessageIsError(LogoMessage::TooBig));
}

TEST(LogoPacking, BitsPastTheLastColumnStayClear) {
    Messages messages;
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
        for (std::size_t index = 50 * 13; index < logo->bits.size(); ++index)
            EXPECT_EQ(logo->bits[index], 0);
    }
}

TEST(LogoPacking, BitOrderIsMirroredBetweenTheModelFamilies) {
    QImage picture = Filled(21, 3, qRgb(255, 255, 255));
    for (const auto& [x, y] : {std::pair{0, 0}, {3, 0}, {9, 1}, {17, 2}, {20, 2}})
        picture.setPixel(x, y, qRgb(0, 0, 0));
    Messages messages;
    const std::optional<ConvertedLogo> msbFirst = ConvertFor(picture, "KVD-630", messages);
    const std::optional<ConvertedLogo> lsbFirst = ConvertFor(picture, "Pocket Print RT21", messages);
    ASSERT_TRUE(msbFirst && lsbFirst);
    EXPECT_EQ(msbFirst->bits[0], 0x90);
    EXPECT_EQ(lsbFirst->bits[0], 0x09);
    ASSERT_EQ(msbFirst->bits.size(), lsbFirst->bits.size());
    for (std::size_t index = 0; index < msbFirst->bits.size(); ++index)
        EXPECT_EQ(msbFirst->bits[index], Mirrored(lsbFirst->bits[index])) << index;
}

TEST(LogoDither, GreyWeightsFavourGreen) {
    EXPECT_EQ(GreyOf(255, 0, 0), 76);
    EXPECT_EQ(GreyOf(0, 255, 0), 149);
    EXPECT_EQ(GreyOf(0, 0, 255), 29);
    EXPECT_EQ(GreyOf(200, 200, 200), 200);
}

TEST(LogoDither, ThresholdLiesBetween128And129) {
    Messages messages;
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
    GreyPicture picture{4, 2, {100, 100, 100, 100, 40, 80, 120, 160}};
    DitherBottomUp(picture);
    EXPECT_EQ(picture.values, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 0}));

    Messages messages;
    const QImage ramp = GreyRows({{100, 100, 100, 100}, {40, 80, 120, 160}});
    const std::optional<ConvertedLogo> lsbFirst = ConvertFor(ramp, "Pocket Print RT21", messages);
    const std::optional<ConvertedLogo> msbFirst = ConvertFor(ramp, "RT-48", messages);
    ASSERT_TRUE(lsbFirst && msbFirst);
    EXPECT_EQ(lsbFirst->bits[0], 0x06);
    EXPECT_EQ(lsbFirst->bits[1], 0x0B);
    EXPECT_EQ(msbFirst->bits[0], 0x60);
    EXPECT_EQ(msbFirst->bits[1], 0xD0);
}

TEST(LogoDither, OneBitPictureIsTakenAsItStands) {
    // Mid grey in both colours would dither; a 1-bit picture must not.
    QImage picture(16, 2, QImage::Format_Mono);
    picture.setColorTable({qRgb(250, 250, 250), qRgb(100, 100, 100)});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixel(x, y, (x + y) % 2);
    Messages messages;
    const std::optional<ConvertedLogo> logo = ConvertFor(picture, "KVD-630", messages);
    ASSERT_TRUE(logo);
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
        EXPECT_EQ(shown.size(), QSize(10, 2));
        EXPECT_EQ(shown.pixel(9, 1), qRgb(0, 0, 0)) << name;
        EXPECT_EQ(shown.pixel(8, 1), qRgb(255, 255, 255)) << name;
    }
}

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
};

TEST_F(LogoFiles, DecodesByExtensionOrByContent) {
    ASSERT_FALSE(folder.path().contains(QLatin1Char('.')));
    const QImage picture = Filled(8, 4, qRgb(0, 0, 0));
    const QStringList paths{
        Write(QStringLiteral("capitals.BMP"), picture, "BMP"),
        Write(QStringLiteral("really-a-png.jpeg"), picture, "PNG"),
        Write(QStringLiteral("wrong-extension.bmp"), picture, "PNG"),
        Write(QStringLiteral("folder.with.dots/no-extension"), picture, "PNG"),
        Write(QStringLiteral("grey.pgm"), GreyRows({{0, 0, 0, 0, 0, 0, 0, 0}}), "PGM"),
    };
    for (const QString& path : paths) {
        messages.seen.clear();
        const std::optional<QImage> loaded = LoadLogoImage(path, messages.Report());
        EXPECT_TRUE(loaded) << path.toStdString();
        EXPECT_EQ(messages.seen, std::vector<LogoMessage>{LogoMessage::Loaded}) << path.toStdString();
    }
    EXPECT_STREQ(LogoMessageText(LogoMessage::Loaded), "Image loaded");
    EXPECT_FALSE(LogoMessageIsError(LogoMessage::Loaded));
}

TEST_F(LogoFiles, FailsWithoutADotWhenMissingAndWhenCorrupt) {
    const QImage picture = Filled(8, 4, qRgb(0, 0, 0));
    const QStringList paths{
        Write(QStringLiteral("dotless"), picture, "BMP"),
        folder.filePath(QStringLiteral("missing.bmp")),
        WriteBytes(QStringLiteral("corrupt.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18)),
        WriteBytes(QStringLiteral("corrupt.bmp"), QByteArray("BM\x10\x00garbage", 11)),
    };
    for (const QString& path : paths) {
        messages.seen.clear();
        EXPECT_FALSE(LoadLogoImage(path, messages.Report())) << path.toStdString();
        EXPECT_FALSE(ConvertLogoImage(path, 384, 240, LogoBitOrder::LsbLeft, messages.Report()));
        EXPECT_EQ(messages.seen, (std::vector<LogoMessage>{LogoMessage::LoadFailed, LogoMessage::LoadFailed}))
            << path.toStdString();
    }
    EXPECT_STREQ(LogoMessageText(LogoMessage::LoadFailed), "Image load failed!");
}

TEST_F(LogoFiles, ConvertsAFileWithTheLimitsGiven) {
    const QString path = Write(QStringLiteral("wide.png"), Filled(800, 100, qRgb(0, 0, 0)), "PNG");
    const std::optional<ConvertedLogo> logo =
        ConvertLogoImage(path, 384, 240, LogoBitOrder::LsbLeft, messages.Report());
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->bytesPerRow, 48U);
    EXPECT_EQ(logo->rows, 100U);
    EXPECT_EQ(messages.seen, std::vector<LogoMessage>{LogoMessage::Loaded});
}
