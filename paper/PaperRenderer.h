#pragma once

#include "sim/PrinterSimulator.h"

#include <QImage>
#include <optional>
#include <span>
#include <string>

namespace quillset::paper {

// The print head of a model: how many dots it prints across, and which bit of a stored logo's
// byte is its leftmost dot.
struct PrintHead {
    int widthDots = 384;
    bool logoMostSignificantBitLeft = false;
};

PrintHead PrintHeadOf(sim::Model model);

// The roll is wider than the head: white paper on either side of the printed dots.
constexpr int SideMarginDots = 32;
// Paper above the first line, left over from the last tear.
constexpr int TopMarginDots = 16;
// What the printer feeds out past the head for the operator to tear against the bar.
constexpr int TearFeedDots = 48;
// The gap between the lines of a text printed without a line spacing of its own.
constexpr int DefaultLineSpacing = 30;

// What is drawn with every black dot's grey: the head burns darker at a higher intensity, and
// no darker than black from the reset value (3) up.
std::uint8_t GreyOfIntensity(std::uint8_t intensity);

// Why no paper can be drawn on this machine ("the printer's font ... cannot be read (it comes
// with xfonts-base)"), or nothing.
std::optional<std::string> PaperProblem();

// The paper as the head printed it, one pixel per dot, 8-bit grey on white, the printed area
// starting SideMarginDots from the left and TopMarginDots from the top; with a dashed tear line
// TearFeedDots below the last printed dot line when asked. A null picture, never blank paper,
// when PaperProblem has one.
QImage RenderPaper(std::span<const sim::PaperLine> paper, const PrintHead& head, bool tearLine = true);

} // namespace quillset::paper
