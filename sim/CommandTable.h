#pragma once

#include "sim/Printer.h"

#include <optional>
#include <span>
#include <string_view>

namespace quillset::sim {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;

// The whole length of a variable-length command, or nullopt while too little of it is in.
using Measure = std::optional<std::size_t> (*)(ByteView command);

// One printer command the simulator understands. Prefixes spell ESC as \033 and GS as \035: an
// octal escape ends after three digits, where a hex escape would swallow a following digit or
// letter a-f.
struct CommandRow {
    std::string_view name;
    std::string_view prefix;    // the bytes that select the command
    std::size_t parameters = 0; // bytes behind the prefix, when measure is null
    Measure measure = nullptr;
    CommandHandler handle = nullptr;
};

// One table per command group, each in its own file; the decoder looks through all of them.
std::span<const CommandRow> ConnectionCommands();
std::span<const CommandRow> InformationCommands();
std::span<const CommandRow> ReaderCommands();
std::span<const CommandRow> BarcodeCommands();
std::span<const CommandRow> LogoPaperCommands();

// The answer of the card reader behind channel 2 or 16 to one request frame, when it answers.
std::optional<Bytes> ReaderAnswer(SimRecord& record, std::uint8_t channel, ByteView request);

std::span<const std::span<const CommandRow>> CommandGroups();

} // namespace quillset::sim
