#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillset {

// What a model's print head prints across, and how many rows of a logo its memory takes, by the
// same case-sensitive tests on the name the printer gives as the logo's limits: 576 dots and 248
// rows on the KVD-730 and SQT-90, 384 dots and 240 rows on every other model.
struct HeadLimits {
    int widthDots = 0;
    int logoRows = 0;
};
HeadLimits HeadLimitsFor(std::string_view printerName);
// The most of every model, for what must be known before the printer is.
constexpr HeadLimits WidestHead{576, 248};
constexpr int WidestHeadDots = WidestHead.widthDots;
constexpr std::string_view WidestHeadText = "the widest head of the printers (576 dots)";

// The widest head among the family's models, for what must be known before a printer has named
// itself.
int WidestHeadOfFamily(std::uint8_t family);

// "the heads of family 3 (KVD-630 / KVD-730 / RT-48/ZR-4400), 576 dots at most".
std::string FamilyHeadText(std::uint8_t family);

// "the KVD-630", or for a name the catalogue lacks "the printer".
std::string PrinterText(std::string_view printerName);
// "the KVD-630's head (384 dots)".
std::string HeadText(std::string_view printerName);

} // namespace quillset
