#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillset {

// The printer models the tool knows: how an operator names one and how the printer names itself
// in its identification reply, which is what the logo limits (logo/LogoImage.h) and the model
// tests of the pages look at.
struct PrinterModel {
    std::string_view key;         // "kvd730"
    std::string_view label;       // "KVD-730"
    std::uint8_t family = 0;      // the Family list's index
    std::string_view printerName; // "KVD-730", "Pocket Print RT21"
};

std::span<const PrinterModel> PrinterModels();

// By key or label, in any case and with or without the dash: "KVD-730", "kvd730", "Kvd-730".
const PrinterModel* FindPrinterModel(std::string_view name);

// The model whose printer name the identified name holds (the longest such, case-sensitively, as
// the model tests look), or null for a name the catalogue does not know.
const PrinterModel* ModelOfPrinterName(std::string_view identified);

// The family as the window's Printer list names it: "RT-21", ..., "KVD-630 / KVD-730 / RT-48/ZR-4400".
std::string_view FamilyLabel(std::uint8_t family);

// "RT-21, RT-37, ..." for an error message that lists what may be given.
std::string PrinterModelLabels();

// The family as both front ends can act on it, by --family number and by list entry: "1 (RT-37)".
std::string FamilyText(std::uint8_t family);

// Told when the printer that answered names a model of another family than the one chosen, as a
// handshake of another family may well identify it: "Wrong family: the printer identifies as
// KVD-730, of family 3 (KVD-630 / KVD-730 / RT-48/ZR-4400), not 1 (RT-37)".
std::string WrongFamilyText(const PrinterModel& model, std::uint8_t chosenFamily);

} // namespace quillset
