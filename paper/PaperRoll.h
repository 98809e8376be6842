#pragma once

#include "paper/PaperRenderer.h"
#include "sim/PrinterSimulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillset::paper {

// A printer takes bytes that nobody acknowledges after the host has moved on: what it prints
// is complete once its record has stood still for quietMs, waiting limitMs at most.
std::vector<sim::PaperLine> SettledPaper(const sim::PrinterSimulator& simulator, std::uint32_t quietMs = 300,
                                         std::uint32_t limitMs = 5000);

// The lines drawn and written as a PNG file, with the tear line below them; false, with the
// reason, when the file cannot be written.
bool SavePaper(const std::vector<sim::PaperLine>& lines, sim::Model model, const std::string& path,
               std::string& error);

} // namespace quillset::paper
