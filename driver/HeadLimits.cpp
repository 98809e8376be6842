#include "driver/HeadLimits.h"

#include "driver/Models.h"

#include <algorithm>
#include <array>

namespace quillset {

namespace {

constexpr std::array<std::string_view, 2> WideModels{"KVD-730", "SQT-90"};
constexpr HeadLimits WideHead = WidestHead;
constexpr HeadLimits NarrowHead{384, 240};

} // namespace

HeadLimits HeadLimitsFor(std::string_view printerName) {
    const bool wide = std::any_of(WideModels.begin(), WideModels.end(), [&](std::string_view model) {
        return printerName.find(model) != std::string_view::npos;
    });
    return wide ? WideHead : NarrowHead;
}

int WidestHeadOfFamily(std::uint8_t family) {
    int widest = NarrowHead.widthDots;
    for (const PrinterModel& model : PrinterModels())
        if (FamilyNumber(model.family) == family)
            widest = std::max(widest, HeadLimitsFor(model.printerName).widthDots);
    return widest;
}

std::string FamilyHeadText(std::uint8_t family) {
    return "the heads of family " + FamilyText(family) + ", " + std::to_string(WidestHeadOfFamily(family)) +
           " dots at most";
}

std::string PrinterText(std::string_view printerName) {
    const PrinterModel* model = ModelOfPrinterName(printerName);
    return model ? "the " + std::string(model->label) : std::string("the printer");
}

std::string HeadText(std::string_view printerName) {
    return PrinterText(printerName) + "'s head (" + std::to_string(HeadLimitsFor(printerName).widthDots) +
           " dots)";
}

} // namespace quillset
