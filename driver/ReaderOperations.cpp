/*
 * Drives the printer's magnetic, barcode, Mifare and smart card readers and returns what they
 * read, while the messages go to the caller's Outcome. The printer keeps the last failure as
 * shared state, so it is cleared before a read and looked up after it to say why that read failed.
 * The magnetic, barcode and smart card tests return an empty optional when they have no result.
 * The Mifare test returns its card in any case, filled by a chain of steps that stops at the first
 * one that does not succeed. Closing an opened channel is handed to the Outcome as clean-up.
 */
#include "driver/ReaderOperations.h"

#include <array>
#include <cstdio>

namespace quillset {

namespace {

// The digits are a minimum width filled with zeros: 4 with two digits gives "04". Eight hex digits
// and the terminator fit the 12 characters.
std::string Hex(std::uint32_t value, int digits) {
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "%0*X", digits, static_cast<unsigned>(value));
    return text.data();
}

// One step of the Mifare sequence; false once the sequence is to end, by a cancel, a failure or a
// card that is not there.
template <class Step>
bool MifareStep(TDPrinter& printer, Outcome& outcome, const char* what, const char* failure,
                const MifareCard& card, Step&& step) {
    if (!outcome.Proceed(what))
        return false;
    // A failure left by an earlier step would otherwise be taken for this one's in the two checks
    // below.
    printer.ClearFailure();
    if (!step()) {
        outcome.Fail(failure, printer.LastFailure());
        return false;
    }
    // A card that answered without its serial number was not read, whatever the status says.
    if (printer.LastFailure() == StepFailure::CutShort) {
        outcome.Fail(failure, StepFailure::CutShort);
        return false;
    }
    // The steps write through references into this same card, so this is the status the step has
    // just set. The power on is not given the status, which then still has its initial 0.
    if (card.status != 0) {
        outcome.FindNothing("No card in the field");
        return false;
    }
    return true;
}

void RunMifareSequence(TDPrinter& printer, Outcome& outcome, MifareCard& card) {
    // The || chain stops at the first step that returns false, so the order here is the order on
    // the card, and the serial that the anticollision fills in is there for the selection.
    if (!MifareStep(printer, outcome, "the power on", "Mifare power on failed!", card,
                    [&] { return printer.MifarePowerOn(); }) ||
        !MifareStep(printer, outcome, "the configuration", "Mifare config failed!", card,
                    [&] { return printer.MifareConfig(card.status); }) ||
        !MifareStep(printer, outcome, "the card request", "Mifare request failed!", card,
                    [&] { return printer.MifareRequest(card.status, card.rq1, card.rq2); }) ||
        !MifareStep(printer, outcome, "the anticollision", "Mifare anticollision failed!", card,
                    [&] { return printer.MifareAnticollision(card.status, card.serial); }))
        return;
    // The selection takes a third argument whose value is not kept in the card.
    std::uint8_t unused = 0;
    MifareStep(printer, outcome, "the card selection", "Mifare selectcard failed!", card,
               [&] { return printer.MifareSelect(card.serial, card.status, unused); });
}

} // namespace

std::optional<MagneticTracks> ReadMagneticCard(TDPrinter& printer, Outcome& outcome, std::uint16_t seconds,
                                               const TDPrinter::CancelCheck& cancelled) {
    MagneticTracks tracks;
    printer.ClearFailure();
    if (printer.MagCardRead(&tracks.track1, &tracks.track2, &tracks.track3, seconds, cancelled)) {
        outcome.Succeed("Card successfully read!");
        return tracks;
    }
    // This is asked only after the read failed, so tracks that were read are returned even if a
    // cancel came late. The first test keeps an empty check from being called.
    if (cancelled && cancelled())
        outcome.FindNothing("Card reading cancelled");
    else
        outcome.Fail("Card reading failed!", printer.LastFailure());
    return std::nullopt;
}

std::optional<ScannedBarcode> ScanBarcode(TDPrinter& printer, Outcome& outcome) {
    ScannedBarcode barcode;
    printer.ClearFailure();
    const BarcodeResult result = printer.BarcodeRead(barcode.type, barcode.data);
    const std::string text(BarcodeResultText(result));
    switch (result) {
    case BarcodeResult::Done:
        outcome.Succeed(text);
        return barcode;
    case BarcodeResult::NoBarcode:
        outcome.FindNothing(text);
        return std::nullopt;
    case BarcodeResult::NoAnswer:
    case BarcodeResult::Refused:
        break;
    }
    // Both remaining results come here, and the last failure tells a cancelled scan from a printer
    // that did not answer or refused.
    if (printer.LastFailure() == StepFailure::Cancelled)
        outcome.Fail("Barcode reading cancelled", StepFailure::Cancelled);
    else
        outcome.Fail(text, printer.LastFailure());
    return std::nullopt;
}

MifareCard ReadMifareCard(TDPrinter& printer, Outcome& outcome) {
    std::array<char, TDPrinter::UrInfoTextSize> info{};
    // The result decides only whether the channel is closed afterwards; the Mifare sequence runs
    // either way.
    const bool opened = printer.UrOpenInfo(info.data(), info.size());
    MifareCard card;
    RunMifareSequence(printer, outcome, card);
    // The reader's channel is left as the other reader tests leave it, a cancelled one too.
    if (opened)
        outcome.CleanUp("the reader's channel close", [&] { return printer.UrClose(); });
    return card;
}

std::string MifareText(const MifareCard& card) {
    return "Card Status: " + Hex(card.status, 2) + " Serial: " + Hex(card.serial, 8) +
           " RQ1: " + Hex(card.rq1, 2) + " RQ2: " + Hex(card.rq2, 2);
}

std::optional<SmartCardAnswer> ResetSmartCard(TDPrinter& printer, Outcome& outcome, std::uint8_t slot) {
    printer.ClearFailure();
    if (!printer.SmartCardOpen()) {
        outcome.Fail("Init SmartCard Failed!", printer.LastFailure());
        return std::nullopt;
    }
    // A slot that was not selected leaves the other slot's card to answer the reset.
    std::optional<SmartCardAnswer> answer;
    if (outcome.Command("the slot selection", [&] { return printer.SmartCardSelectSlot(slot); })) {
        TDPrinter::AtrBuffer atr{};
        std::size_t length = 0;
        std::uint8_t protocol = 0;
        printer.ClearFailure();
        // Proceed comes first, so a cancelled operation does not start the reset. The result is
        // kept in a variable because the branches below have to tell a cancel, which adds no
        // message here, from a failed reset.
        const bool reset =
            outcome.Proceed("the card reset") && printer.SmartCardReset(&atr, &length, &protocol);
        if (reset)
            answer = SmartCardAnswer{protocol, std::vector<std::uint8_t>(atr.begin(), atr.begin() + length)};
        else if (!outcome.Cancelled())
            outcome.Fail("Reset Card Failed!", printer.LastFailure());
    }
    // A cancelled reset leaves the channel closed as well.
    outcome.CleanUp("the reader's channel close", [&] { return printer.SmartCardClose(); });
    return answer;
}

} // namespace quillset
