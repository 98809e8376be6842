#pragma once

#include "paper/Dots.h"

#include <optional>
#include <string>

namespace quillset::paper {

// The printer's two fonts, a 12 x 24 and a 9 x 16 dot cell, as the head prints a character.
constexpr int NormalCellWidth = 12;
constexpr int NormalCellHeight = 24;
constexpr int SmallCellWidth = 9;
constexpr int SmallCellHeight = 16;

// One character's cell, from the bitmap fonts this program prints with. A character the fonts
// lack comes out as "?", as a printer prints what its code page cannot show.
Dots Glyph(char32_t character, bool smallFont);

// Why the fonts cannot be drawn with ("the printer's font ... cannot be read (it comes with
// xfonts-base)"), or nothing. Without them every cell would stay white. The fonts are looked for
// in QUILLSET_FONT_DIR of the environment when it is set, else where the build was told.
std::optional<std::string> FontProblem();

} // namespace quillset::paper
