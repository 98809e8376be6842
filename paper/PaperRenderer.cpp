/*
 * Draws a printed roll as one greyscale image. Each paper line first becomes a strip of its own,
 * as wide as the print head: characters, barcodes and bitmaps are built as black and white dots,
 * scaled, placed by margin and alignment, then stamped into the strip. Feeds give a strip without
 * an image that only moves the paper. The roll is made in two passes, because its height is known
 * only once every strip has its position. Both stamping and laying strips on the roll keep the
 * darker value, so strips that overlap after a backward feed add up.
 */
#include "paper/PaperRenderer.h"

#include "paper/CodePages.h"
#include "paper/Dots.h"
#include "paper/Glyphs.h"
#include "paper/Symbols.h"

#include <QString>
#include <algorithm>
#include <array>
#include <vector>

namespace quillset::paper {

namespace {

using sim::PaperKind;
using sim::PaperLine;

constexpr std::uint8_t White = 0xFF;
constexpr std::uint8_t Black = 0x00;
constexpr std::uint8_t TearLineGrey = 0x90;
// Counted in dots: the pattern repeats every 12 columns, so columns 0 to 7 are grey and 8 to 11
// stay white.
constexpr int TearDash = 8;
constexpr int TearGap = 4;

// What a barcode is printed with while the host has not set its parameters.
constexpr int DefaultModuleWidth = 3;
constexpr int DefaultBarcodeHeight = 162;
// These are bits of hriPosition, so 3 prints the text both above and below the bars.
constexpr std::uint8_t HriAbove = 1;
constexpr std::uint8_t HriBelow = 2;
// The PDF-417 sizes: index = 4 x column choice + row height choice.
constexpr std::array<int, 4> Pdf417Columns{2, 7, 12, 20};
constexpr std::array<int, 4> Pdf417RowHeights{4, 9, 15, 20};
constexpr int Pdf417ModuleWidth = 2;
// The QR Code sizes by index: dots per module.
constexpr std::array<int, 7> QrModuleDots{1, 4, 6, 8, 10, 12, 14};
// Counted on both sides when a module size is fitted to the head; nothing here draws it.
constexpr int QrQuietModules = 4;
constexpr int RasterBandRows = 24;
// Past the end of the table in GreyOfIntensity, so it prints full black.
constexpr std::uint8_t ResetIntensity = 3;

// One dot line band of the roll: what a paper line prints, and how far the paper moves for it
// (back, for a backward feed).
struct Strip {
    // Null for a feed or a refused symbol; RenderPaper then has nothing to lay on the roll.
    QImage image;
    int advance = 0;
};

// A height of 0 or less gives a null image, which the fill leaves alone and RenderPaper skips.
QImage WhiteImage(int width, int height) {
    QImage image(std::max(width, 1), std::max(height, 0), QImage::Format_Grayscale8);
    image.fill(White);
    return image;
}

// Black dots only darken: a second impression over the same paper adds to the first.
void Stamp(QImage& image, const Dots& dots, int left, int top, std::uint8_t grey) {
    for (int y = 0; y < dots.Height(); ++y) {
        const int row = top + y;
        if (row < 0 || row >= image.height())
            continue;
        uchar* line = image.scanLine(row);
        for (int x = 0; x < dots.Width(); ++x) {
            const int column = left + x;
            if (column >= 0 && column < image.width() && dots.At(x, y))
                line[column] = std::min<uchar>(line[column], grey);
        }
    }
}

// Lays a strip on the roll by keeping the darker of the two values. Columns are clipped on the
// right only, so left must not be negative; rows are clipped at both ends.
void Darken(QImage& image, const QImage& strip, int left, int top) {
    for (int y = 0; y < strip.height(); ++y) {
        const int row = top + y;
        if (row < 0 || row >= image.height())
            continue;
        const uchar* from = strip.constScanLine(y);
        uchar* to = image.scanLine(row) + left;
        for (int x = 0; x < strip.width() && left + x < image.width(); ++x)
            to[x] = std::min(to[x], from[x]);
    }
}

// Where a block of that width starts across the head, after the left margin.
int AlignedLeft(int width, const PaperLine& line, const PrintHead& head) {
    const int margin = std::min<int>(line.leftMargin, head.widthDots);
    // A block wider than the space after the margin leaves no room, so every alignment then starts
    // it at the margin. With 576 dots, no margin and a width of 400, room is 176: centred starts
    // at 88, right-aligned at 176.
    const int room = std::max(0, head.widthDots - margin - width);
    if (line.alignment == 1)
        return margin + room / 2;
    if (line.alignment == 2)
        return margin + room;
    return margin;
}

// --- Text --------------------------------------------------------------------------------------

struct Cell {
    Dots dots;
    std::uint8_t grey = Black;
    bool upsideDown = false;
};

// The order of the steps matters. Bold and italic work on the font's own dots, so scaling enlarges
// their effect too. The underline comes after the slant, which keeps it straight, and before
// scaling and turning, so it thickens with double height and turns with the character. A 9 x 16
// cell doubled both ways is 18 x 32, and 32 x 18 once rotated.
Cell CellOf(char32_t character, const sim::PrintedStyle& style) {
    Dots dots = Glyph(character, style.SmallFont());
    if (style.Bold())
        dots = dots.Emboldened();
    if (style.italic)
        dots = dots.Slanted();
    if (style.Underline())
        for (int x = 0; x < dots.Width(); ++x)
            dots.Set(x, dots.Height() - 1);
    dots = dots.Scaled(style.DoubleWidth() ? 2 : 1, style.DoubleHeight() ? 2 : 1);
    if (style.rotated)
        dots = dots.TurnedRight();
    if (style.upsideDown)
        dots = dots.TurnedHalf();
    return Cell{dots, GreyOfIntensity(style.intensity), style.upsideDown != 0};
}

std::vector<Cell> CellsOf(const PaperLine& line) {
    std::vector<sim::TextRun> runs = line.runs;
    if (runs.empty() && !line.text.empty()) // the self-test prints in the printer's own style
        runs.push_back(sim::TextRun{line.text, sim::PrintedStyle{0, 0, 0, 0, ResetIntensity}});
    std::vector<Cell> cells;
    // Each byte is one character, looked up in the line's code page; the cells of all runs end up
    // in one row, in order.
    for (const sim::TextRun& run : runs)
        for (const char byte : run.text)
            cells.push_back(CellOf(CharacterOf(static_cast<unsigned char>(byte), line.codePage), run.style));
    return cells;
}

// A line longer than the head goes on in the next dot row, as the printer's buffer wraps.
std::vector<std::vector<Cell>> Wrapped(std::vector<Cell> cells, int room) {
    // Starts with one empty row, so a line without characters still takes up paper.
    std::vector<std::vector<Cell>> rows(1);
    int used = 0;
    for (Cell& cell : cells) {
        // A cell wider than the room goes into an empty row as it is; without the second test it
        // would leave a blank row above it. With a room of 576 dots, 48 cells of 12 fill a row and
        // the 49th opens the next.
        if (used + cell.dots.Width() > room && !rows.back().empty()) {
            rows.emplace_back();
            used = 0;
        }
        used += cell.dots.Width();
        rows.back().push_back(std::move(cell));
    }
    return rows;
}

int TallestOf(const std::vector<Cell>& row) {
    int tallest = 0;
    for (const Cell& cell : row)
        tallest = std::max(tallest, cell.dots.Height());
    // An empty row counts as one normal character high, so a blank line moves the paper.
    return tallest == 0 ? NormalCellHeight : tallest;
}

int WidthOf(const std::vector<Cell>& row) {
    int width = 0;
    for (const Cell& cell : row)
        width += cell.dots.Width();
    return width;
}

// Characters of different heights stand on one baseline, at the bottom of the tallest.
void DrawRow(QImage& image, const std::vector<Cell>& row, int top, int tallest, int left) {
    int x = left;
    for (const Cell& cell : row) {
        // Next to a 48-dot cell, a 24-dot cell starts 24 dots lower, and both end on the same row.
        Stamp(image, cell.dots, x, top + tallest - cell.dots.Height(), cell.grey);
        x += cell.dots.Width();
    }
}

Strip TextStrip(const PaperLine& line, const PrintHead& head) {
    std::vector<Cell> cells = CellsOf(line);
    // A line printed upside down as a whole is turned as a whole, so that it reads from the end
    // of the receipt; a few turned characters in a line stay in their places.
    const bool turned = !cells.empty() && std::all_of(cells.begin(), cells.end(),
                                                      [](const Cell& cell) { return cell.upsideDown; });
    const int margin = std::min<int>(line.leftMargin, head.widthDots);
    // The cells are moved away here, so anything that looks at them as one list has to come
    // before.
    const std::vector<std::vector<Cell>> rows = Wrapped(std::move(cells), head.widthDots - margin);
    const int spacing = line.lineSpacing != 0 ? line.lineSpacing : DefaultLineSpacing;
    int height = 0;
    // The spacing is a minimum: with a spacing of 30, a row of 48-dot characters takes 48 dots and
    // does not run into the next. The drawing loop below must advance by the same amount.
    for (const std::vector<Cell>& row : rows)
        height += std::max(spacing, TallestOf(row));
    QImage image = WhiteImage(head.widthDots, height);
    int top = 0;
    for (const std::vector<Cell>& row : rows) {
        const int tallest = TallestOf(row);
        DrawRow(image, row, top, tallest, AlignedLeft(WidthOf(row), line, head));
        top += std::max(spacing, tallest);
    }
    if (turned)
        image = image.mirrored(true, true);
    return Strip{image, height};
}

// --- Barcodes ----------------------------------------------------------------------------------

Dots TextDots(const std::string& utf8) {
    // Converted to whole code points first, so that each character takes exactly one cell of the
    // width computed next.
    const std::u32string characters = QString::fromStdString(utf8).toStdU32String();
    Dots text(static_cast<int>(characters.size()) * NormalCellWidth, NormalCellHeight);
    int x = 0;
    for (const char32_t character : characters) {
        const Dots glyph = Glyph(character, false);
        for (int y = 0; y < glyph.Height(); ++y)
            for (int column = 0; column < glyph.Width(); ++column)
                text.Set(x + column, y, glyph.At(column, y));
        x += NormalCellWidth;
    }
    return text;
}

// A symbol wider than the head is not printed, as the printer refuses it.
Strip SymbolStrip(const Dots& symbol, const PaperLine& line, const PrintHead& head) {
    if (symbol.Empty() || symbol.Width() > head.widthDots)
        return {};
    QImage image = WhiteImage(head.widthDots, symbol.Height());
    Stamp(image, symbol, AlignedLeft(symbol.Width(), line, head), 0, Black);
    return Strip{image, symbol.Height()};
}

Strip BarcodeStrip(const PaperLine& line, const PrintHead& head) {
    const std::optional<Symbol> symbol = EncodeBarcode(line.code, line.text);
    if (!symbol)
        return {};
    // A linear barcode is a single row of modules, stretched to its height further down; more than
    // one row means a two-dimensional symbol, whose modules become 2 x 4 dots.
    if (symbol->modules.Height() > 1) // GS k PDF-417
        return SymbolStrip(symbol->modules.Scaled(Pdf417ModuleWidth, 2 * Pdf417ModuleWidth), line, head);
    // Zero stands for a parameter the host has not set, here and for the height.
    const int module = line.barcode.moduleWidth != 0 ? line.barcode.moduleWidth : DefaultModuleWidth;
    const int height = line.barcode.height != 0 ? line.barcode.height : DefaultBarcodeHeight;
    const Dots bars = symbol->modules.Scaled(module, height);
    if (bars.Width() > head.widthDots)
        return {};
    const Dots text = TextDots(symbol->text);
    const bool above = line.barcode.hriPosition & HriAbove;
    const bool below = line.barcode.hriPosition & HriBelow;
    const int barsTop = above ? text.Height() : 0;
    // The wider of bars and text sets the width, and put centres each part in it: text of 156 dots
    // under bars of 200 starts at column 22.
    Dots whole(std::max(bars.Width(), text.Width()), barsTop + bars.Height() + (below ? text.Height() : 0));
    const auto put = [&whole](const Dots& part, int top) {
        const int left = (whole.Width() - part.Width()) / 2;
        for (int y = 0; y < part.Height(); ++y)
            for (int x = 0; x < part.Width(); ++x)
                if (part.At(x, y))
                    whole.Set(left + x, top + y);
    };
    put(bars, barsTop);
    if (above)
        put(text, 0);
    if (below)
        put(text, barsTop + bars.Height());
    return SymbolStrip(whole, line, head);
}

Strip Pdf417Strip(const PaperLine& line, const PrintHead& head) {
    // The limit of 15 keeps both table indexes within 0 to 3. Code 6 gives 6 / 4 = 1, 7 columns,
    // and 6 % 4 = 2, a row height of 15.
    const std::size_t size = std::min<std::size_t>(line.code, 15);
    const int rowHeight = Pdf417RowHeights[size % 4];
    // As many of the asked columns as fit across the head, a module two dots wide where it can be.
    constexpr int FixedModules = 69;
    constexpr int ModulesPerColumn = 17;
    // Reckoned at one dot per module. A head of 384 dots fits (384 - 69) / 17 = 18 columns, so a
    // request for 20 becomes 18; a very narrow head still gets one.
    const int fitting = std::max(1, (head.widthDots - FixedModules) / ModulesPerColumn);
    const int columns = std::min(Pdf417Columns[size / 4], fitting);
    const std::optional<Symbol> symbol = EncodePdf417(line.text, columns);
    if (!symbol)
        return {};
    // A symbol 375 modules wide would need 750 dots at two per module, so on a head of 384 it
    // falls back to one.
    const int module = symbol->modules.Width() * Pdf417ModuleWidth <= head.widthDots ? Pdf417ModuleWidth : 1;
    return SymbolStrip(symbol->modules.Scaled(module, std::max(rowHeight, 2 * module)), line, head);
}

Strip QrStrip(const PaperLine& line, const PrintHead& head) {
    const std::optional<Symbol> symbol = EncodeQr(line.text);
    if (!symbol)
        return {};
    // Codes past the table take its last size, 14 dots.
    const int asked = QrModuleDots[std::min<std::size_t>(line.code, QrModuleDots.size() - 1)];
    // A symbol of 57 modules counts as 65 with its quiet zone; on 576 dots that allows 8 dots per
    // module, even when 14 were asked for. If one dot is still too wide, SymbolStrip refuses the
    // symbol.
    const int fitting = std::max(1, head.widthDots / (symbol->modules.Width() + 2 * QrQuietModules));
    const int module = std::min(asked, fitting);
    return SymbolStrip(symbol->modules.Scaled(module, module), line, head);
}

// --- Pictures ----------------------------------------------------------------------------------

Dots BitmapDots(const PaperLine& line, bool mostSignificantLeft) {
    Dots dots(line.widthBytes * 8, line.rows);
    for (int y = 0; y < line.rows; ++y)
        for (int x = 0; x < dots.Width(); ++x) {
            const std::size_t at = std::size_t(y) * line.widthBytes + x / 8;
            // Column 10 lies in byte 1 of its row: bit 5 when the most significant bit is
            // leftmost, bit 2 otherwise.
            const int bit = mostSignificantLeft ? 7 - x % 8 : x % 8;
            // A bitmap shorter than its rows and width promise leaves the remaining dots white.
            if (at < line.bitmap.size() && (line.bitmap[at] >> bit & 1))
                dots.Set(x, y);
        }
    return dots;
}

Strip LogoStrip(const PaperLine& line, const PrintHead& head) {
    const bool doubleWidth = line.code & 1;
    const bool doubleHeight = line.code & 2;
    const Dots logo =
        BitmapDots(line, head.logoMostSignificantBitLeft).Scaled(doubleWidth ? 2 : 1, doubleHeight ? 2 : 1);
    // Unlike a barcode, a logo wider than the head is still printed, cut off at the right edge.
    QImage image = WhiteImage(head.widthDots, logo.Height());
    Stamp(image, logo, AlignedLeft(logo.Width(), line, head), 0, Black);
    return Strip{image, logo.Height()};
}

// Direct printing leaves the bits in the order of the band, least significant dot leftmost.
Strip RasterStrip(const PaperLine& line, const PrintHead& head) {
    QImage image = WhiteImage(head.widthDots, RasterBandRows);
    // Only the left margin places a band; the line's alignment is not applied. Rows beyond the 24
    // of the band are clipped.
    Stamp(image, BitmapDots(line, false), std::min<int>(line.leftMargin, head.widthDots), 0, Black);
    return Strip{image, RasterBandRows};
}

Strip StripOf(const PaperLine& line, const PrintHead& head) {
    switch (line.kind) {
    case PaperKind::Text:
        return TextStrip(line, head);
    case PaperKind::Barcode:
        return BarcodeStrip(line, head);
    case PaperKind::Pdf417:
        return Pdf417Strip(line, head);
    case PaperKind::QrCode:
        return QrStrip(line, head);
    case PaperKind::Logo:
        return LogoStrip(line, head);
    case PaperKind::RasterBand:
        return RasterStrip(line, head);
    case PaperKind::Feed:
        return Strip{QImage(), line.rows};
    case PaperKind::BackFeed:
        // The cast comes before the minus, so the negation is done on an int.
        return Strip{QImage(), -static_cast<int>(line.rows)};
    }
    return {};
}

// The row must lie inside the image, since it is not checked here.
void DrawTearLine(QImage& image, int row) {
    uchar* line = image.scanLine(row);
    for (int x = 0; x < image.width(); ++x)
        if (x % (TearDash + TearGap) < TearDash)
            line[x] = TearLineGrey;
}

} // namespace

PrintHead PrintHeadOf(sim::Model model) {
    using sim::Model;
    // Concerns logos only: raster bands are read least significant bit first on every model.
    const bool mostSignificantLeft =
        model == Model::KVD730 || model == Model::SQT90 || model == Model::KVD630 || model == Model::RT48;
    return PrintHead{sim::HeadWidthDots(model), mostSignificantLeft};
}

std::uint8_t GreyOfIntensity(std::uint8_t intensity) {
    constexpr std::array<std::uint8_t, 3> Lighter{0xB0, 0x80, 0x50};
    // Intensities 0, 1 and 2 print as 0xB0, 0x80 and 0x50; 3 and above are black.
    return intensity < Lighter.size() ? Lighter[intensity] : Black;
}

std::optional<std::string> PaperProblem() {
    return FontProblem();
}

QImage RenderPaper(std::span<const sim::PaperLine> paper, const PrintHead& head, bool tearLine) {
    // Without the fonts the result is a null image, which a caller can tell from blank paper.
    if (PaperProblem())
        return QImage();
    std::vector<Strip> strips;
    std::vector<int> tops;
    // position follows the paper and may go back, while bottom only grows. A 30-dot line, a
    // backward feed of 30 and another line put both lines at the same top, and the roll keeps the
    // height of the taller.
    int position = TopMarginDots;
    int bottom = TopMarginDots;
    for (const PaperLine& line : paper) {
        Strip strip = StripOf(line, head);
        tops.push_back(position);
        bottom = std::max(bottom, position + strip.image.height());
        // A backward feed stops at the top edge of the roll, which lies above the top margin, so
        // tops are never negative.
        position = std::max(0, position + strip.advance);
        // Counts paper fed after the last print, which has no image of its own to lengthen the
        // roll.
        bottom = std::max(bottom, position);
        strips.push_back(std::move(strip));
    }
    // The extra row holds the tear line itself, which is drawn on the last row.
    const int height = bottom + (tearLine ? TearFeedDots + 1 : 0);
    QImage roll = WhiteImage(head.widthDots + 2 * SideMarginDots, height);
    for (std::size_t i = 0; i < strips.size(); ++i)
        if (!strips[i].image.isNull())
            Darken(roll, strips[i].image, SideMarginDots, tops[i]);
    if (tearLine)
        DrawTearLine(roll, height - 1);
    return roll;
}

} // namespace quillset::paper
