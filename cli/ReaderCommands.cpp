// The card readers from the command line: swipe a magnetic card, reset a smart card, read a Mifare
// card.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/TerminalText.h"
#include "driver/Outcome.h"
#include "driver/PrinterText.h"
#include "driver/ReaderOperations.h"
#include "driver/TDPrinter.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quillset::cli {

namespace {

constexpr std::uint16_t SwipeSecondsDefault = 10;

// The upper limit is the largest 16-bit value, so the cast in SwipeCommand loses nothing.
std::optional<unsigned> SwipeSeconds(const Arguments& arguments) {
    return OptionalNumberArgument(arguments, SwipeSecondsDefault, 0, 65535);
}

} // namespace

int CheckSwipe(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (SwipeSeconds(arguments))
        return ExitOk;
    err << "quillset-cli: swipe takes the seconds to wait, 0 to 65535 (0: no limit)\n";
    return ExitUsage;
}

int SwipeCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::optional<unsigned> seconds = SwipeSeconds(arguments);
    if (!seconds)
        return CheckSwipe("swipe", arguments, err);
    if (!printer.HasFeature(Feature::MagStripeReader)) {
        err << "quillset-cli: the printer reports no magnetic stripe reader\n";
        return ExitFailed;
    }
    out << "Swipe a card (Ctrl+C cancels)...\n" << std::flush;
    Outcome outcome(printer, "swipe");
    TDPrinter::TrackBuffer track1{}, track2{}, track3{};
    printer.ClearFailure();
    if (!printer.MagCardRead(&track1, &track2, &track3, static_cast<std::uint16_t>(*seconds),
                             InterruptCancels::Interrupted)) {
        if (InterruptCancels::Interrupted())
            outcome.Fail("Card reading cancelled", StepFailure::Cancelled);
        else if (printer.LastFailure() == StepFailure::NothingThere)
            outcome.FindNothing("No card was swiped");
        else
            outcome.Fail("Card reading failed!", printer.LastFailure());
        return Finish(outcome, err);
    }
    out << "Card successfully read!\n"
        << "Track 1: " << PrinterTerminalText(track1.data())
        << "\nTrack 2: " << PrinterTerminalText(track2.data())
        << "\nTrack 3: " << PrinterTerminalText(track3.data()) << "\n";
    return Finish(outcome, err);
}

// Accepts no argument or exactly one --sam; giving --sam twice is refused.
int CheckSmartCardReset(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (arguments.empty() || (arguments.size() == 1 && arguments[0] == "--sam"))
        return ExitOk;
    err << "quillset-cli: smartcard-reset takes only --sam\n";
    return ExitUsage;
}

int SmartCardResetCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out,
                          std::ostream& err) {
    if (const int status = CheckSmartCardReset("smartcard-reset", arguments, err); status != ExitOk)
        return status;
    // The check above let only --sam through, so the presence of an argument is enough to choose
    // the SAM slot.
    const bool sam = !arguments.empty();
    if (!printer.HasFeature(Feature::SmartCardChannel)) {
        err << "quillset-cli: the printer offers no smart card reader (it needs the link protocol)\n";
        return ExitFailed;
    }
    Outcome outcome(printer, "smartcard-reset");
    // Slot 1 is the SAM slot and slot 0 the main one, matching the names printed below.
    const std::optional<SmartCardAnswer> answer = ResetSmartCard(printer, outcome, sam ? 1 : 0);
    // The cast prints the protocol as a number even where its type is a character-sized one.
    // Without an answer nothing goes to out, and Finish does the reporting.
    if (answer)
        out << (sam ? "SAM Slot" : "Main Slot") << "\nReset: " << int(answer->protocol) << " "
            << SpacedHex(answer->atr) << "\n";
    return Finish(outcome, err);
}

int MifareCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    // Checked before the Outcome is made, so no exchange with a card is tried on a printer that
    // lacks the channel.
    if (!printer.HasFeature(Feature::ContactlessChannel)) {
        err << "quillset-cli: the printer offers no contactless reader (it needs the link protocol)\n";
        return ExitFailed;
    }
    Outcome outcome(printer, "mifare");
    const MifareCard card = ReadMifareCard(printer, outcome);
    // With no card in the field the line shows what the reader said, as the window does.
    if (outcome.Result() != Verdict::Failed)
        out << MifareText(card) << "\n";
    return Finish(outcome, err);
}

} // namespace quillset::cli
