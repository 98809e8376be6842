/*
 * Keeps one table of printer models and answers every lookup and label from it. An operator's name
 * is normalised and must then equal a key, while a printer's own name is searched for a model's
 * name inside it. The model found that way supplies the family that WrongFamilyText sets against
 * the chosen one.
 */
#include "driver/Models.h"

#include "driver/TDPrinter.h"

#include <array>
#include <cctype>

namespace quillset {

namespace {

// Keys must be lower case without dashes, or FindPrinterModel can never match them.
constexpr auto Models = std::to_array<PrinterModel>({
    {"rt21", "RT-21", FamilyRT21, "Pocket Print RT21"},
    {"rt37", "RT-37", FamilyRT37, "RT37 Mobile"},
    {"mvt26", "MVT-26", FamilyMVT26, "MVT-26"},
    {"kvd630", "KVD-630", FamilyKVD, "KVD-630"},
    {"kvd730", "KVD-730", FamilyKVD, "KVD-730"},
    {"rt48", "RT-48", FamilyKVD, "RT-48"},
    {"zr4400", "ZR-4400", FamilyKVD, "ZR-4400"},
    {"sqt90", "SQT-90", FamilyKVD, "SQT-90"},
});

// Indexed by family number, so the order matters; the assertion below checks only the count.
constexpr auto FamilyLabels = std::to_array<std::string_view>({
    "RT-21",
    "RT-37",
    "MVT-26",
    "KVD-630 / KVD-730 / RT-48/ZR-4400",
});
static_assert(FamilyLabels.size() == FamilyCount);

// "KVD-730" gives "kvd730", but a space stays. The unsigned cast matters because tolower is
// undefined for negative char values.
std::string KeyOf(std::string_view name) {
    std::string key;
    for (const char c : name)
        if (c != '-')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

std::span<const PrinterModel> PrinterModels() {
    return Models;
}

const PrinterModel* FindPrinterModel(std::string_view name) {
    const std::string key = KeyOf(name);
    for (const PrinterModel& model : Models)
        if (model.key == key)
            return &model;
    return nullptr;
}

// The strict comparison keeps the earlier row when two names of equal length both occur.
const PrinterModel* ModelOfPrinterName(std::string_view identified) {
    const PrinterModel* found = nullptr;
    for (const PrinterModel& model : Models)
        if (identified.find(model.printerName) != std::string_view::npos &&
            (!found || model.printerName.size() > found->printerName.size()))
            found = &model;
    return found;
}

// A number past the table, such as 4, gets a text instead of an out-of-range read.
std::string_view FamilyLabel(std::uint8_t family) {
    return family < FamilyLabels.size() ? FamilyLabels[family] : std::string_view("unknown family");
}

std::string PrinterModelLabels() {
    std::string labels;
    for (const PrinterModel& model : Models) {
        if (!labels.empty())
            labels += ", ";
        labels += model.label;
    }
    return labels;
}

std::string FamilyText(std::uint8_t family) {
    return std::to_string(family) + " (" + std::string(FamilyLabel(family)) + ")";
}

std::string WrongFamilyText(const PrinterModel& model, std::uint8_t chosenFamily) {
    return "Wrong family: the printer identifies as " + std::string(model.label) + ", of family " +
           FamilyText(model.family) + ", not " + FamilyText(chosenFamily);
}

} // namespace quillset
