/*
 * Runs text printing, the code page reading, the self-test, the total reset and power-off as named
 * steps of an Outcome, which records how each went under the name given here. The functions keep
 * no state between calls. Only the code page reading returns a result; for the others a caller has
 * to ask the Outcome.
 */
#include "driver/MiscOperations.h"

#include "driver/InformationTables.h"
#include "driver/LogoPaperTables.h"
#include "driver/SettingsBlocks.h"
#include "driver/TextCodePages.h"

namespace quillset {

void PrintTextBlocks(TDPrinter& printer, Outcome& outcome, const std::vector<TextBlock>& blocks) {
    // A block that fails skips the feed as well; an empty list still sends the feed.
    for (const TextBlock& block : blocks)
        if (!outcome.Command("the text", [&] { return printer.PrintTaggedText(block.text, block.options); }))
            return;
    outcome.Command("the feed past the tear bar", [&] { return printer.FeedAfterPrint(); });
}

std::optional<int> ReadTextCodePage(TDPrinter& printer, Outcome& outcome) {
    // Decided without asking the printer, so this path adds no step to the outcome.
    if (printer.Traits().settings != SettingsKind::Blocks || !printer.SettingsBlockOffered(GeneralBlock))
        return FactoryCodePage;
    int codePage = -1;
    const bool read = outcome.Read("the code page", [&] {
        std::string block;
        if (!printer.ReadSettingsBlock(GeneralBlock, block))
            return false;
        codePage = ParseGeneralBlock(block, printer.PrinterName()).codePage;
        // A page number out of range fails the step like a block that did not come, so the caller
        // gets nothing instead of an unusable number.
        return codePage >= 0 && codePage < CodePageCount;
    });
    return read ? std::optional<int>(codePage) : std::nullopt;
}

void PrintSelfTest(TDPrinter& printer, Outcome& outcome, bool longTest) {
    outcome.Command(longTest ? "the long self-test" : "the short self-test",
                    [&] { return printer.PrintSelfTest(longTest); });
}

void ResetPrinter(TDPrinter& printer, Outcome& outcome) {
    outcome.Command("the total reset", [&] { return printer.Send(TotalResetCommand); });
}

void TurnPrinterOff(TDPrinter& printer, Outcome& outcome) {
    outcome.Command("the power-off command", [&] { return printer.PowerOff(true); });
}

} // namespace quillset
