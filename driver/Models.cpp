/*
 * Holds the fixed table of printer models and answers lookups in it by the operator's name for a
 * model or by the name a printer reports. The two lookups differ: an operator's name is normalised
 * and compared whole, while a reported name is searched for each model's marks as it stands. Both
 * return pointers into the constant table, so a caller never frees them and null means no match.
 * The remaining functions turn the table and the family labels into text for messages.
 */
#include "driver/Models.h"

#include "driver/ConnectionTables.h"
#include "driver/TDPrinter.h"

#include <array>
#include <cctype>

namespace quillset {

namespace {

// The texts the model tests look for. The RT-21 is known by its whole name, which its handshake
// demands; the MVT-26, which no page tells apart, by its own.
constexpr auto RT21Marks = std::to_array<std::string_view>({RT21Identity});
constexpr auto RT37Marks = std::to_array<std::string_view>({"RT37"});
constexpr auto MVT26Marks = std::to_array<std::string_view>({"MVT-26"});
constexpr auto KVD630Marks = std::to_array<std::string_view>({"KVD-630"});
constexpr auto KVD730Marks = std::to_array<std::string_view>({"KVD-730"});
constexpr auto RT48Marks = std::to_array<std::string_view>({"RT-48", "RT48"});
constexpr auto ZR4400Marks = std::to_array<std::string_view>({"ZR-4400"});
constexpr auto SQT90Marks = std::to_array<std::string_view>({"SQT-90"});

// The order of the rows shows: it is the order of the joined lists, and it settles ties between
// marks of equal length. Each row's marks are a view of an array above, which therefore has to
// outlive the table.
constexpr auto Models = std::to_array<PrinterModel>({
    {"rt21", "RT-21", FamilyRT21, RT21Identity, RT21Marks, true},
    {"rt37", "RT-37", FamilyRT37, "RT37 Mobile", RT37Marks},
    {"mvt26", "MVT-26", FamilyMVT26, "MVT-26", MVT26Marks},
    {"kvd630", "KVD-630", FamilyKVD, "KVD-630", KVD630Marks},
    {"kvd730", "KVD-730", FamilyKVD, "KVD-730", KVD730Marks},
    {"rt48", "RT-48", FamilyKVD, "RT-48", RT48Marks},
    {"zr4400", "ZR-4400", FamilyKVD, "ZR-4400", ZR4400Marks},
    {"sqt90", "SQT-90", FamilyKVD, "SQT-90", SQT90Marks},
});

// Indexed by family number, so the order has to follow the Family constants; the assertion below
// checks the count alone.
constexpr auto FamilyLabels = std::to_array<std::string_view>({
    "RT-21",
    "RT-37",
    "MVT-26",
    "KVD-630 / KVD-730 / RT-48/ZR-4400",
});
static_assert(FamilyLabels.size() == FamilyCount);

std::string KeyOf(std::string_view name) {
    std::string key;
    // "Kvd-730" becomes "kvd730". Only dashes are dropped, so "KVD 730" keeps its space and finds
    // no model. The cast to unsigned char is needed because tolower is undefined for negative char
    // values.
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

const PrinterModel* ModelOfPrinterName(std::string_view identified) {
    const PrinterModel* found = nullptr;
    std::size_t longest = 0;
    for (const PrinterModel& model : Models)
        for (const std::string_view mark : model.marks) {
            const bool holds =
                model.wholeNameOnly ? identified == mark : identified.find(mark) != std::string_view::npos;
            // Strictly longer, so the earlier row keeps a tie: a name holding both "KVD-630" and
            // "KVD-730" is taken for the KVD-630.
            if (holds && mark.size() > longest) {
                found = &model;
                longest = mark.size();
            }
        }
    return found;
}

std::string_view FamilyLabel(std::uint8_t family) {
    return family < FamilyLabels.size() ? FamilyLabels[family] : std::string_view("unknown family");
}

namespace {

std::string JoinedModels(std::string_view PrinterModel::*field) {
    std::string joined;
    for (const PrinterModel& model : Models) {
        // Empty only before the first model, which keeps a separator from leading the list.
        if (!joined.empty())
            joined += ", ";
        joined += model.*field;
    }
    return joined;
}

} // namespace

std::string PrinterModelLabels() {
    return JoinedModels(&PrinterModel::label);
}

std::string PrinterModelKeys() {
    return JoinedModels(&PrinterModel::key);
}

std::string FamilyText(std::uint8_t family) {
    // The number prints as digits, not as a character, since to_string takes the byte as an int. A
    // family past the table still gives a text: 4 becomes "4 (unknown family)".
    return std::to_string(family) + " (" + std::string(FamilyLabel(family)) + ")";
}

std::string WrongFamilyText(const PrinterModel& model, std::uint8_t chosenFamily) {
    return "Wrong family: the printer identifies as " + std::string(model.label) + ", of family " +
           FamilyText(model.family) + ", not " + FamilyText(chosenFamily);
}

} // namespace quillset
