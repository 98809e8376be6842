// The command line's logo images: a PBM of what a model would print, and storing in a printer.
#include "cli/Commands.h"
#include "cli/Options.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "logo/TestPictures.h"
#include "sim/PrinterSimulator.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using namespace quillset;

namespace {

// What one run left behind. The status stays -1 when the arguments do not parse, as no command has
// run to set it.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

CliRun RunCli(const std::vector<std::string>& arguments) {
    CliRun run;
    std::string error;
    const std::optional<cli::Options> options = cli::ParseOptions(arguments, error);
    if (!options) {
        run.err = error;
        return run;
    }
    std::ostringstream out;
    std::ostringstream err;
    run.status = cli::RunCommand(*options, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// googletest builds a new fixture for each test, so each has its own temporary folder and the same
// file names can be used again. The folder goes with the fixture.
class LogoCli : public testing::Test {
protected:
    QTemporaryDir folder;

    // Draws a white picture with only its leftmost column black. Being lopsided, it shows a
    // mirrored row or a reversed bit order in the first byte of the result. PNG is lossless, so
    // the black stays exactly one dot wide.
    std::string Picture(const char* name, int width, int height) const {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(qRgb(255, 255, 255));
        for (int y = 0; y < height; ++y)
            picture.setPixel(0, y, qRgb(0, 0, 0));
        const QString path = folder.filePath(QLatin1String(name));
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path.toStdString();
    }
    std::string PathOf(const char* name) const { return folder.filePath(QLatin1String(name)).toStdString(); }
};

} // namespace

TEST_F(LogoCli, ConvertWritesWhatTheModelWouldPrintAsPbm) {
    const std::string image = Picture("wide.png", 800, 2);
    // At 800 dots the picture is wider than both models print, so each must cut it to its own
    // width. The two also differ in how they are spelt, upper case with a hyphen and lower case
    // without.
    for (const auto& [model, width] : {std::pair{"KVD-730", 576}, std::pair{"rt21", 384}}) {
        const std::string output = PathOf("out.pbm");
        const CliRun run = RunCli({"logo-convert", image, "--model", model, "--out", output});
        ASSERT_EQ(run.status, cli::ExitOk) << run.err;
        EXPECT_NE(run.out.find("Image loaded"), std::string::npos);
        QFile file(QString::fromStdString(output));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = QByteArray("P4\n") + QByteArray::number(width) + " 2\n";
        const QByteArray written = file.readAll();
        ASSERT_TRUE(written.startsWith(header)) << written.left(16).toStdString();
        // Leftmost dot black, the rest white, whichever order the model stores.
        const QByteArray rows = written.mid(header.size());
        // Eight dots to a byte: two rows are 144 bytes at 576 dots and 96 at 384.
        ASSERT_EQ(rows.size(), 2 * width / 8);
        // PBM has its leftmost dot in the highest bit, with 1 for black. The RT-21 is sent the
        // same dot as 0x01 (see the load test below), so its rows have to be turned round for the
        // file.
        EXPECT_EQ(static_cast<std::uint8_t>(rows[0]), 0x80);
        EXPECT_EQ(static_cast<std::uint8_t>(rows[1]), 0x00);
    }
}

TEST_F(LogoCli, ConvertRefusesWhatItCannotDo) {
    const std::string image = Picture("logo.png", 8, 8);
    const std::string output = PathOf("out.pbm");
    // An unknown model and a missing one are both usage errors; the failures further down, where
    // the arguments are right but the picture is not, give ExitFailed.
    EXPECT_EQ(RunCli({"logo-convert", image, "--model", "rt99", "--out", output}).status, cli::ExitUsage);
    EXPECT_EQ(RunCli({"logo-convert", image, "--out", output}).status, cli::ExitUsage);
    const CliRun missing =
        RunCli({"logo-convert", PathOf("missing.png"), "--model", "rt21", "--out", output});
    EXPECT_EQ(missing.status, cli::ExitFailed);
    EXPECT_NE(missing.err.find("Image load failed!"), std::string::npos);
    // At 576 dots a row is 72 bytes, so 228 rows need 16416 bytes, just over the 16384 of the logo
    // memory; 227 rows, 16344 bytes, would still fit.
    QImage tall(576, 228, QImage::Format_RGB32);
    tall.fill(qRgb(0, 0, 0));
    ASSERT_TRUE(tall.save(QString::fromStdString(PathOf("tall.png")), "PNG"));
    const CliRun big = RunCli({"logo-convert", PathOf("tall.png"), "--model", "kvd730", "--out", output});
    EXPECT_EQ(big.status, cli::ExitFailed);
    EXPECT_NE(big.err.find("Image too big!!"), std::string::npos);
    // Every refused run above named this same output, so one look at the end shows that none of
    // them left a file.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(output)));
}

TEST_F(LogoCli, LoadStoresTheImageWithTheConnectedPrintersLimits) {
    sim::PrinterSimulator simulator(sim::Model::RT21);
    ASSERT_TRUE(simulator.Start());
    TDPrinter printer;
    // The connection has to come first: the command is handed the open printer and takes the
    // limits of that model, not of one named by an option.
    ASSERT_TRUE(printer.Connect(static_cast<std::uint8_t>(sim::FamilyOf(sim::Model::RT21)),
                                simulator.PortName(), sim::FactorySpeed(sim::Model::RT21)));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::LogoLoadCommand(printer, {Picture("load.png", 800, 100)}, out, err), cli::ExitOk)
        << err.str();
    printer.Disconnect();
    // The printer takes the bytes on its own thread; two seconds is far more than 4804 bytes need.
    const auto stored = [&] { return simulator.Config().peripherals.logo; };
    const Millis deadline = NowMs() + 2000;
    // Each call of stored() asks the simulator again, so the loop sees the logo arrive; a width of
    // 0 means none has yet. The deadline lets a lost logo fail the checks below instead of hanging
    // the test.
    while (stored().widthBytes == 0 && MsLeft(deadline))
        PlainSleepMs(10);
    // The 800 dots are cut to the 384 of the head, 48 bytes a row, and 100 such rows make the 4800
    // bytes checked below.
    EXPECT_EQ(stored().widthBytes, 48);
    EXPECT_EQ(stored().rows, 100);
    ASSERT_EQ(stored().bitmap.size(), 4800U);
    // Least significant bit leftmost on an RT-21.
    EXPECT_EQ(stored().bitmap[0], 0x01);
    EXPECT_NE(out.str().find("Operation complete!"), std::string::npos);
}

// A file given to logo-file that is not the size its own first two bytes give is refused before
// the port is opened: a picture in its place (logo-convert's PBM, whose "P4" reads as 80 x 52)
// would otherwise be stored as a logo of garbage.
TEST_F(LogoCli, LogoFileRefusesAFileNotOfItsHeadersSize) {
    // Makes a real PBM by way of logo-convert. The 100 dots take 13 bytes a row, so 50 rows are
    // 650 bytes, and with the 10 bytes of "P4", the size and their line ends the file has the 660
    // that the messages quote.
    const auto convert = [&](const char* name, QRgb colour) {
        QImage picture(100, 50, QImage::Format_RGB32);
        picture.fill(colour);
        const std::string image = PathOf(name) + ".png";
        EXPECT_TRUE(picture.save(QString::fromStdString(image), "PNG"));
        EXPECT_EQ(RunCli({"logo-convert", image, "--model", "KVD-730", "--out", PathOf(name)}).status,
                  cli::ExitOk);
        return PathOf(name);
    };
    // The file is closed when the lambda returns, so its bytes are on disk before the command
    // reads them.
    const auto bytes = [&](const char* name, const QByteArray& content) {
        QFile file(QString::fromStdString(PathOf(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        return PathOf(name);
    };
    struct Given {
        std::string path;
        bool stored;
        const char* told;
    };
    // Both forms are covered. In packed.logo, C4 FF unpacks to the four bytes of a 2 x 2 logo.
    // raw.logo begins with the same pair but has exactly 2 + 2 * 2 bytes, so it must be taken as
    // raw; unpacked, it would have two bytes too many. The black PBM is full of bytes that read as
    // runs and overshoots 4160, while the white one has none and gives one byte for each of its
    // 658.
    const std::vector<Given> files{
        {convert("black.pbm", qRgb(0, 0, 0)), false,
         "80 x 52, 4160 bitmap bytes, and the file's 660 bytes hold "
         "more than that (a picture goes to the printer with logo-load)"},
        {convert("white.pbm", qRgb(255, 255, 255)), false, "and the file's 660 bytes give only 658"},
        {bytes("left-over.logo", QByteArray("\x01\x02\xFF\x07\x11", 5)), false, "hold more than that"},
        {bytes("short.logo", QByteArray("\x03\x02\xAA", 3)), false, "give only 1"},
        {bytes("raw.logo", QByteArray("\x02\x02\xC4\xFF\x11\x22", 6)), true, ""},
        {bytes("packed.logo", QByteArray("\x02\x02\xC4\xFF", 4)), true, ""},
        {bytes("run-cut-short.logo", QByteArray("\x01\x02\xFF\x07", 4)), true, ""},
    };
    for (const Given& given : files) {
        // A new simulator for each file, so that an empty transcript speaks for this file alone.
        sim::PrinterSimulator simulator(sim::Model::KVD730);
        ASSERT_TRUE(simulator.Start());
        const CliRun run = RunCli({"--family", "3", "--port", simulator.PortName(), "logo-file", given.path});
        if (given.stored) {
            EXPECT_EQ(run.status, cli::ExitOk) << given.path << "\n" << run.err;
            continue;
        }
        EXPECT_EQ(run.status, cli::ExitFailed) << given.path;
        EXPECT_NE(run.err.find(given.path +
                               " is not the size its header gives. A logo file is x (bytes a row), y "
                               "(rows) and the bitmap, raw (2 + x * y bytes) or run-length packed"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(given.told), std::string::npos) << run.err;
        EXPECT_TRUE(simulator.Transcript().empty()) << given.path;
    }
}

// A logo the printer could not hold is refused with the limit it breaks: before connecting the
// logo memory and the widest head of all, once the printer has named itself its own head and rows.
TEST_F(LogoCli, LogoFileNamesTheLimitALogoBreaks) {
    // Writes a raw logo whose length always agrees with its header, so the size check passes and
    // only a limit can refuse it. Each dimension must fit one byte: 245 rows are stored as 0xF5.
    const auto raw = [&](const char* name, int widthBytes, int rows) {
        QFile file(QString::fromStdString(PathOf(name)));
        QByteArray content(2 + widthBytes * rows, '\0');
        content[0] = static_cast<char>(widthBytes);
        content[1] = static_cast<char>(rows);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        return PathOf(name);
    };
    // The field connected tells on which side of connecting the refusal comes; it is not looked at
    // for a logo that is stored.
    struct Given {
        sim::Model model;
        std::string path;
        const char* told; // empty: stored
        bool connected;
    };
    // Each refused logo breaks one limit and keeps the others: 48 x 245 is only 11760 bytes and
    // fits the 384-dot head, but has five rows too many for a KVD-630. The last two rows give the
    // same two logos to a KVD-730, which takes them, so the limits must come from the connected
    // model.
    const std::vector<Given> files{
        {sim::Model::KVD730, raw("memory.logo", 72, 240),
         "by 240 rows, 17280 bytes, more than the 16384 bytes of the printer's logo memory", false},
        {sim::Model::KVD730, raw("wide.logo", 80, 10),
         "holds a logo of 80 bytes (640 dots) a row by 10 rows, wider than the widest head of the printers "
         "(576 dots)",
         false},
        {sim::Model::KVD630, raw("head.logo", 60, 100),
         "holds a logo of 60 bytes (480 dots) a row by 100 rows, wider than the KVD-630's head (384 dots); "
         "nothing was sent",
         true},
        {sim::Model::KVD630, raw("rows.logo", 48, 245),
         "by 245 rows, more than the 240 rows of a logo the KVD-630 takes; nothing was sent", true},
        {sim::Model::KVD730, raw("head.logo", 60, 100), "", true},
        {sim::Model::KVD730, raw("rows.logo", 48, 245), "", true},
    };
    for (const Given& given : files) {
        sim::PrinterSimulator simulator(given.model);
        ASSERT_TRUE(simulator.Start());
        const CliRun run = RunCli({"--family", "3", "--port", simulator.PortName(), "logo-file", given.path});
        if (*given.told == '\0') {
            EXPECT_EQ(run.status, cli::ExitOk) << given.path << "\n" << run.err;
            continue;
        }
        EXPECT_EQ(run.status, cli::ExitFailed) << given.path;
        EXPECT_NE(run.err.find(given.told), std::string::npos) << run.err;
        // A refusal after connecting leaves the exchange that named the printer in the transcript,
        // so it cannot be empty there; the loop below checks that no logo followed.
        EXPECT_EQ(simulator.Transcript().empty(), !given.connected) << given.path;
        for (const sim::Command& command : simulator.Commands())
            EXPECT_NE(command.name, "GS *") << "no logo stored from " << given.path;
    }
}

namespace {

// The picture's colours row by row, for a PNG that is never held whole.
void SampleRow(int y, std::vector<std::uint8_t>& row) {
    // The width is taken from the size of the row, three bytes a pixel, so the caller must have
    // sized it beforehand.
    for (std::size_t x = 0; x < row.size() / 3; ++x) {
        const QRgb colour = test::SampleColour(static_cast<int>(x), y);
        row[3 * x] = static_cast<std::uint8_t>(qRed(colour));
        row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(colour));
        row[3 * x + 2] = static_cast<std::uint8_t>(qBlue(colour));
    }
}

// The picture's colours as far as any corner reaches, then one row over and over, which is quick
// to make and to write.
constexpr int CornerRows = 300;

QImage CornerThenPlainPicture(int width, int height) {
    // One row more than CornerRows: row 300 is the one repeated below. A picture of 272 rows never
    // reaches it, and the std::min in the loop keeps every index inside the corner. Both images
    // share width and format, so their lines are equally long and can be copied whole.
    const QImage corner = test::SamplePicture(width, std::min(height, CornerRows + 1), QImage::Format_RGB888);
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), corner.constScanLine(std::min(y, CornerRows)),
                    static_cast<std::size_t>(picture.bytesPerLine()));
    return picture;
}

// The same picture as CornerThenPlainPicture, given a row at a time. The lambda owns the plain
// row, so every source starts with its own empty one.
test::PngRowSource CornerThenPlainRows() {
    return [plain = std::vector<std::uint8_t>()](int y, std::vector<std::uint8_t>& row) mutable {
        if (y < CornerRows)
            return SampleRow(y, row);
        // True at the first plain row, as the vector starts empty, and again if the width changes;
        // all later rows are just copies.
        if (plain.size() != row.size()) {
            plain.resize(row.size());
            SampleRow(CornerRows, plain);
        }
        row = plain;
    };
}

// One file format: the extension with its dot, which the test name leaves out because googletest
// allows no dot there, and a writer that returns false when the file could not be made.
struct LargeCase {
    const char* extension;
    std::function<bool(const QString& path, int width, int height)> write;
};

} // namespace

class LogoCliLarge : public LogoCli, public testing::WithParamInterface<LargeCase> {
protected:
    // The PBM that logo-convert makes of the file.
    QByteArray Converted(const std::string& image) {
        const std::string output = image + ".pbm";
        const CliRun run = RunCli({"logo-convert", image, "--model", "KVD-630", "--out", output});
        // EXPECT and not ASSERT, since googletest's ASSERT macros need a function that returns
        // void. A run that failed shows up again as an empty result in the caller.
        EXPECT_EQ(run.status, cli::ExitOk) << run.err;
        EXPECT_NE(run.out.find("Image loaded"), std::string::npos);
        // Both the large picture and its corner exceed 384 x 240, so both are cut to this size and
        // their files can be compared byte for byte.
        EXPECT_NE(run.out.find("384 x 240 dots"), std::string::npos) << run.out;
        QFile file(QString::fromStdString(output));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// 8000 x 8000 is 256 MB at 4 bytes a pixel, twice what the decoder once refused. Its corner
// written as a file of its own must give the same dots; the corner is a little larger than the
// logo, on whole blocks of 16, so that a JPEG codes those pixels alike in both files.
TEST_P(LogoCliLarge, ConvertsAnyPictureAsItsCornerAlone) {
    const std::string large = PathOf("large") + GetParam().extension;
    const std::string corner = PathOf("corner") + GetParam().extension;
    ASSERT_TRUE(GetParam().write(QString::fromStdString(large), 8000, 8000));
    // 272 rows lie below CornerRows, so this file holds sample rows only, the same as the first
    // 272 of the large one.
    ASSERT_TRUE(GetParam().write(QString::fromStdString(corner), 592, 272));
    const QByteArray fromLarge = Converted(large);
    // Without this, two conversions that both came back empty would compare as equal.
    ASSERT_FALSE(fromLarge.isEmpty());
    EXPECT_EQ(fromLarge, Converted(corner));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LogoCliLarge,
    testing::Values(LargeCase{".jpg",
                              [](const QString& path, int width, int height) {
                                  // The whole picture is built in memory here, 192 MB at three
                                  // bytes a pixel; the PNG case below writes row by row instead.
                                  return CornerThenPlainPicture(width, height).save(path, "JPEG");
                              }},
                    LargeCase{".png",
                              [](const QString& path, int width, int height) {
                                  return test::WritePng(path, test::PngLayout(width, height, 2, 8),
                                                        CornerThenPlainRows());
                              }}),
    [](const testing::TestParamInfo<LargeCase>& row) { return std::string(row.param.extension + 1); });

TEST_F(LogoCli, ConvertNamesThePictureTooLargeToRead) {
    const std::string image = PathOf("huge.ppm");
    QFile file(QString::fromStdString(image));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the header is written, with no pixel after it: the size it states must be enough for
    // the refusal. At 4 bytes a pixel the picture would take 2.4 GB.
    file.write("P6\n30000 20000\n255\n");
    // Closing flushes the header to disk; the command opens the file by its path and would
    // otherwise find it empty.
    file.close();
    const CliRun run = RunCli({"logo-convert", image, "--model", "KVD-630", "--out", PathOf("out.pbm")});
    EXPECT_EQ(run.status, cli::ExitFailed);
    EXPECT_EQ(run.err, "quillset-cli: the picture is too large to read: 30000 x 20000\n");
}
