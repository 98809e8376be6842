// The paper of every model against a reference the test draws itself: the dots each command must
// blacken, from the bytes the printer received and the model's head as the printer's documents
// give it (its width, the bit order of its stored logo, its stored code page), never from what
// the renderer draws.
#include "driver/TDPrinter.h"
#include "paper/Glyphs.h"
#include "paper/PaperRenderer.h"
#include "sim/PrinterSimulator.h"
#include "support/CommandRecord.h"
#include "support/NamedCase.h"

#include <QImage>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using quillset::sim::Model;
namespace paper = quillset::paper;
using Bytes = std::vector<std::uint8_t>;

// A model's head as its documents give it.
struct Head {
    Model model;
    int widthDots;
    bool logoMostSignificantBitLeft;
    // The code page the printer holds without an ESC u: the one its settings store, on the
    // models that have settings.
    int storedCodePage;
};

constexpr int Cyrillic1251 = 17;
constexpr int English437 = 0;
constexpr int Hebrew862 = 12;

constexpr std::array<Head, 8> Heads{{
    {Model::RT21, 384, false, English437},
    {Model::RT37, 384, false, English437},
    {Model::MVT26, 384, false, English437},
    {Model::KVD630, 384, true, Cyrillic1251},
    {Model::KVD730, 576, true, Cyrillic1251},
    {Model::RT48, 384, true, Cyrillic1251},
    {Model::ZR4400, 384, false, Cyrillic1251},
    {Model::SQT90, 576, true, Cyrillic1251},
}};

// Every job sets its line spacing first, so its text lines are this far apart: a line's 12 x 24
// cells at its top, the paper fed the rest of the way after them.
constexpr int LinePitch = 32;
constexpr int CellWidth = 12;
constexpr int CellHeight = 24;
constexpr int RasterRows = 24;
constexpr int BackFeed = 24;
// The full block of code page 437, black to every edge of its cell.
constexpr std::uint8_t FullBlock = 0xDB;

// The printed area as the commands must leave it, one flag a dot.
class Reference {
public:
    explicit Reference(int width) : width_(width) {}

    int Width() const { return width_; }
    int Height() const { return static_cast<int>(rows_.size()); }
    bool At(int x, int y) const { return y < Height() && rows_[std::size_t(y)][std::size_t(x)]; }

    // Paper moves past this line even where nothing is printed.
    void Reach(int height) {
        while (Height() < height)
            rows_.emplace_back(std::size_t(width_), false);
    }
    void Set(int x, int y) {
        if (x < 0 || x >= width_ || y < 0)
            return;
        Reach(y + 1);
        rows_[std::size_t(y)][std::size_t(x)] = true;
    }
    void Fill(int left, int top, int width, int height) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                Set(x, y);
    }

private:
    int width_;
    std::vector<std::vector<bool>> rows_;
};

// What one part of the table prints: the bytes the host sends, and the reference they must leave.
// The full blocks are those of code page 437, which the stored one is not on every model.
struct Job {
    Bytes bytes{0x1B, '3', LinePitch, 0x1B, 'u', 0};
    Reference reference;
};

void Append(Bytes& bytes, std::initializer_list<std::uint8_t> more) {
    bytes.insert(bytes.end(), more);
}

// A line of the same byte, ended as the host ends it.
void TextLine(Bytes& bytes, std::uint8_t byte, int count) {
    bytes.insert(bytes.end(), std::size_t(count), byte);
    Append(bytes, {0x0D, 0x0A});
}

// count full-block cells from left, on the line whose top is at top.
void Blocks(Reference& reference, int left, int top, int count) {
    reference.Fill(left, top, count * CellWidth, CellHeight);
    reference.Reach(top + LinePitch);
}

// A character's cell from the printer's font, put where the line must have it.
void Character(Reference& reference, char32_t character, int left, int top) {
    const paper::Dots glyph = paper::Glyph(character, false);
    for (int y = 0; y < glyph.Height(); ++y)
        for (int x = 0; x < glyph.Width(); ++x)
            if (glyph.At(x, y))
                reference.Set(left + x, top + y);
    reference.Reach(top + LinePitch);
}

// Bit b of a byte is dot b from the left (least significant first) or dot 7 - b.
bool Dot(std::uint8_t byte, int x, bool mostSignificantLeft) {
    return (byte >> (mostSignificantLeft ? 7 - x % 8 : x % 8) & 1) != 0;
}

// Neither symmetric nor periodic, with a dot at both ends of every row, so that a reversed bit
// order, a wrong doubling or a loop that stops one byte early shows.
std::uint8_t PatternByte(int row, int byte, int widthBytes) {
    if (byte == 0)
        return 0x01;
    if (byte == widthBytes - 1)
        return 0x80;
    return static_cast<std::uint8_t>((byte * 37 + row * 11) ^ 0x5A);
}

// The whole head's width: a raster band of every byte across, then a line one full block longer
// than the head, which goes on in the next row.
Job HeadWidthAndWrapping(const Head& head) {
    Job job{.reference = Reference(head.widthDots)};
    const int widthBytes = head.widthDots / 8;
    Append(job.bytes, {0x1B, '*', 0x10, static_cast<std::uint8_t>(widthBytes)});
    for (int row = 0; row < RasterRows; ++row)
        for (int byte = 0; byte < widthBytes; ++byte) {
            const std::uint8_t value = PatternByte(row, byte, widthBytes);
            job.bytes.push_back(value);
            for (int bit = 0; bit < 8; ++bit)
                if (Dot(value, bit, false))
                    job.reference.Set(byte * 8 + bit, row);
        }
    const int cellsAcross = head.widthDots / CellWidth;
    TextLine(job.bytes, FullBlock, cellsAcross + 1);
    Blocks(job.reference, 0, RasterRows, cellsAcross);
    Blocks(job.reference, 0, RasterRows + LinePitch, 1);
    return job;
}

// The stored logo half the head wide, printed in each of its four modes.
Job BitOrderAndLogoModes(const Head& head) {
    Job job{.reference = Reference(head.widthDots)};
    const int widthBytes = head.widthDots / 16;
    constexpr int Rows = 3;
    Bytes bitmap;
    for (int row = 0; row < Rows; ++row)
        for (int byte = 0; byte < widthBytes; ++byte)
            bitmap.push_back(PatternByte(row, byte, widthBytes));
    Append(job.bytes, {0x1D, '*', static_cast<std::uint8_t>(widthBytes), Rows});
    job.bytes.insert(job.bytes.end(), bitmap.begin(), bitmap.end());
    int top = 0;
    for (std::uint8_t mode = 0; mode < 4; ++mode) {
        Append(job.bytes, {0x1D, '/', mode});
        const int across = mode & 1 ? 2 : 1;
        const int down = mode & 2 ? 2 : 1;
        for (int y = 0; y < Rows * down; ++y)
            for (int x = 0; x < widthBytes * 8 * across; ++x) {
                const int dot = x / across;
                if (Dot(bitmap[std::size_t((y / down) * widthBytes + dot / 8)], dot,
                        head.logoMostSignificantBitLeft))
                    job.reference.Set(x, top + y);
            }
        top += Rows * down;
        job.reference.Reach(top);
    }
    return job;
}

// A byte in the code page the printer stores, then in the ones ESC u picks.
Job CodePages(const Head& head) {
    Job job{.bytes = {0x1B, '3', LinePitch}, .reference = Reference(head.widthDots)};
    constexpr std::uint8_t Byte = 0xD8; // Sha in 1251, a box-drawing cross in 437
    TextLine(job.bytes, Byte, 1);
    Character(job.reference, head.storedCodePage == Cyrillic1251 ? U'Ш' : U'╪', 0, 0);
    Append(job.bytes, {0x1B, 'u', Hebrew862});
    TextLine(job.bytes, 0x80, 1); // alef
    Character(job.reference, U'א', 0, LinePitch);
    Append(job.bytes, {0x1B, 'u', English437});
    TextLine(job.bytes, FullBlock, 2);
    Blocks(job.reference, 0, 2 * LinePitch, 2);
    return job;
}

// Five full blocks centred, on the right and on the left of the head.
Job Alignment(const Head& head) {
    Job job{.reference = Reference(head.widthDots)};
    constexpr int Count = 5;
    const int room = head.widthDots - Count * CellWidth;
    const std::array<std::pair<std::uint8_t, int>, 3> lines{{{1, room / 2}, {2, room}, {0, 0}}};
    int top = 0;
    for (const auto& [alignment, left] : lines) {
        Append(job.bytes, {0x1B, 'a', alignment});
        TextLine(job.bytes, FullBlock, Count);
        Blocks(job.reference, left, top, Count);
        top += LinePitch;
    }
    return job;
}

// A line, 37 dot lines fed, a line, 5 more and 24 back, and a line printed over the one before.
Job Feeds(const Head& head) {
    Job job{.reference = Reference(head.widthDots)};
    TextLine(job.bytes, FullBlock, 1);
    Blocks(job.reference, 0, 0, 1);
    Append(job.bytes, {0x1B, 'J', 37});
    const int second = LinePitch + 37;
    TextLine(job.bytes, FullBlock, 2);
    Blocks(job.reference, 0, second, 2);
    Append(job.bytes, {0x1B, 'o', 5, 0x1B, 'i'});
    const int third = second + LinePitch + 5 - BackFeed;
    TextLine(job.bytes, FullBlock, 3);
    Blocks(job.reference, 0, third, 3);
    return job;
}

struct Part {
    const char* name;
    Job (*make)(const Head&);
};

constexpr std::array<Part, 5> Parts{{
    {"HeadWidthAndWrapping", HeadWidthAndWrapping},
    {"BitOrderAndLogoModes", BitOrderAndLogoModes},
    {"CodePages", CodePages},
    {"Alignment", Alignment},
    {"Feeds", Feeds},
}};

void PrintTo(const Head& head, std::ostream* out) {
    *out << quillset::sim::ModelKey(head.model);
}

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class PaperOfEveryModel : public testing::TestWithParam<std::tuple<Head, Part>> {};

std::string CaseName(const testing::TestParamInfo<std::tuple<Head, Part>>& info) {
    return std::string(std::get<1>(info.param).name) + "On" +
           std::string(quillset::sim::ModelKey(std::get<0>(info.param).model));
}

} // namespace

TEST_P(PaperOfEveryModel, BlackensTheDotsTheCommandsMustBlacken) {
    const auto& [head, part] = GetParam();
    const std::optional<std::string> problem = paper::PaperProblem();
    ASSERT_FALSE(problem) << "cannot draw the paper: " << *problem;
    quillset::sim::PrinterConfig config = quillset::sim::PrinterConfig::ForModel(head.model);
    config.speed = 115200;
    if (config.info.general)
        config.info.general->codePage = head.storedCodePage;
    quillset::sim::PrinterSimulator simulator(config);
    ASSERT_TRUE(simulator.Start());
    quillset::TDPrinter printer;
    ASSERT_TRUE(printer.Connect(static_cast<std::uint8_t>(quillset::sim::FamilyOf(head.model)),
                                simulator.PortName(), config.speed));
    simulator.ClearTranscript();
    const Job job = part.make(head);
    ASSERT_TRUE(printer.Send(job.bytes.data(), job.bytes.size()));
    quillset::test::WaitUntilTheRecordStandsStill(simulator);

    const QImage image = paper::RenderPaper(simulator.Paper(), paper::PrintHeadOf(head.model), false)
                             .convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(image.width(), head.widthDots + 2 * paper::SideMarginDots)
        << "the roll is the head and its margins";
    ASSERT_EQ(image.height(), paper::TopMarginDots + job.reference.Height());
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int dotX = x - paper::SideMarginDots;
            const int dotY = y - paper::TopMarginDots;
            const bool expected =
                dotX >= 0 && dotX < head.widthDots && dotY >= 0 && job.reference.At(dotX, dotY);
            const bool inked = qGray(image.pixel(x, y)) != 0xFF;
            if (inked != expected && wrong++ < 8)
                first << " (" << dotX << ", " << dotY << ") " << (inked ? "inked" : "white");
        }
    EXPECT_EQ(wrong, 0) << "dots across the head and down from the first line:" << first.str();
}

INSTANTIATE_TEST_SUITE_P(Heads, PaperOfEveryModel,
                         testing::Combine(testing::ValuesIn(Heads), testing::ValuesIn(Parts)), CaseName);
