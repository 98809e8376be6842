#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillset {

// The printer models the tool knows: how an operator names one, how the catalogue's printer names
// itself in its identification reply, and the texts by which any name of its is known. A firmware
// words its name as it likes ("RT37 Mobile", "RT37 Printer"): the model tests of the pages, the
// logo limits (logo/LogoImage.h) and the feeds look for a text inside it, case-sensitively, and so
// does the model a name is taken for.
struct PrinterModel {
    std::string_view key;                    // "kvd730"
    std::string_view label;                  // "KVD-730"
    std::uint8_t family = 0;                 // the Family list's index
    std::string_view printerName;            // "KVD-730", "Pocket Print RT21": the catalogue's own
    std::span<const std::string_view> marks; // a name holding one of these is this model's
    // The RT-21's handshake takes its name only whole: no other wording of it connects.
    bool wholeNameOnly = false;
};

std::span<const PrinterModel> PrinterModels();

// By key or label, in any case and with or without the dash: "KVD-730", "kvd730", "Kvd-730".
const PrinterModel* FindPrinterModel(std::string_view name);

// The model whose mark the identified name holds, case-sensitively, as the model tests look (the
// longest mark found wins), or null for a name that fits no model.
const PrinterModel* ModelOfPrinterName(std::string_view identified);

// The family as the window's Printer list names it: "RT-21", ..., "KVD-630 / KVD-730 / RT-48/ZR-4400".
std::string_view FamilyLabel(std::uint8_t family);

// "RT-21, RT-37, ..." for an error message that lists what may be given.
std::string PrinterModelLabels();
// "rt21, rt37, ...": the keys that --simulate takes.
std::string PrinterModelKeys();

// The family as both front ends can act on it, by --family number and by list entry: "1 (RT-37)".
std::string FamilyText(std::uint8_t family);

// Told when the printer that answered names a model of another family than the one chosen, as a
// handshake of another family may well identify it: "Wrong family: the printer identifies as
// KVD-730, of family 3 (KVD-630 / KVD-730 / RT-48/ZR-4400), not 1 (RT-37)".
std::string WrongFamilyText(const PrinterModel& model, std::uint8_t chosenFamily);

} // namespace quillset
