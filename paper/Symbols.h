#pragma once

#include "paper/Dots.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillset::paper {

// A barcode as its modules: one row for a one-dimensional code, the rows of a PDF-417 or the
// square of a QR Code; and the human-readable text the symbology gives it.
struct Symbol {
    Dots modules;
    std::string text; // UTF-8
};

// GS k: the type byte (0-6 or 65-76) and the data as the printer got it. Nothing when the
// symbology refuses the data, as the printer prints nothing then.
std::optional<Symbol> EncodeBarcode(std::uint8_t type, std::string_view data);
// At most that many data columns; more rows as the data needs.
std::optional<Symbol> EncodePdf417(std::string_view data, int columns);
std::optional<Symbol> EncodeQr(std::string_view data);

} // namespace quillset::paper
