#pragma once

#include "driver/Outcome.h"
#include "driver/TDPrinter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillset {

// The printing and power functions that the window's Misc and device test pages and the command
// line both offer, each run through the operation's outcome.

// One PrintTaggedText of a printed text: its text and options.
struct TextBlock {
    std::string text;
    std::uint32_t options = 0;
};
// Each block only behind the ones the printer took, then the feed past the tear bar.
void PrintTextBlocks(TDPrinter& printer, Outcome& outcome, const std::vector<TextBlock>& blocks);

// The code page the printer prints text in: the one its general settings hold on the KVD family,
// the factory's elsewhere. Nothing when the printer's reading of it did not come.
std::optional<int> ReadTextCodePage(TDPrinter& printer, Outcome& outcome);

void PrintSelfTest(TDPrinter& printer, Outcome& outcome, bool longTest);
void ResetPrinter(TDPrinter& printer, Outcome& outcome);
// The printer switches itself off and the port is closed with it.
void TurnPrinterOff(TDPrinter& printer, Outcome& outcome);

} // namespace quillset
