#pragma once

#include "driver/Outcome.h"
#include "driver/TDPrinter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillset {

// The reader tests that the window and the command line both offer, each run through the
// operation's outcome with the failures in the words of the reader pages.

// The three tracks of a magnetic card.
struct MagneticTracks {
    TDPrinter::TrackBuffer track1{};
    TDPrinter::TrackBuffer track2{};
    TDPrinter::TrackBuffer track3{};
};
// Waits for a swipe (0 seconds: no limit, as with MagCardRead) and reads all three tracks:
// "Card successfully read!", "Card reading failed!" with why, or "Card reading cancelled", which
// is no failure of the printer's.
std::optional<MagneticTracks> ReadMagneticCard(TDPrinter& printer, Outcome& outcome, std::uint16_t seconds,
                                               const TDPrinter::CancelCheck& cancelled);

// One barcode from the scanner: its type code and data.
struct ScannedBarcode {
    std::uint16_t type = 0;
    std::string data;
};
// "Barcode successfully read!", "No barcode to read!" (nothing there) or "Barcode reader failure".
std::optional<ScannedBarcode> ScanBarcode(TDPrinter& printer, Outcome& outcome);

// What the Mifare sequence gathered; the serial is that of the card selected.
struct MifareCard {
    std::uint8_t status = 0;
    std::uint32_t serial = 0;
    std::uint8_t rq1 = 0;
    std::uint8_t rq2 = 0;
};

// The universal reader's information request (its answer is not needed), then power on, config,
// request, anticollision and select, each only while the status stays 0, and the reader's channel
// closed again when it was opened. A step that fails ends the sequence with its message ("Mifare
// request failed!"); a card that is not there (a non-zero status) ends it as "No card in the
// field", with what was gathered so far.
MifareCard ReadMifareCard(TDPrinter& printer, Outcome& outcome);
// "Card Status: 00 Serial: 5A3C9E01 RQ1: 04 RQ2: 00".
std::string MifareText(const MifareCard& card);

// The protocol and the answer to reset of the card in a slot (0 main, 1 SAM).
struct SmartCardAnswer {
    std::uint8_t protocol = 0;
    std::vector<std::uint8_t> atr;
};
// Opens the reader's channel ("Init SmartCard Failed!"), selects the slot, resets the card
// ("Reset Card Failed!") and closes the channel.
std::optional<SmartCardAnswer> ResetSmartCard(TDPrinter& printer, Outcome& outcome, std::uint8_t slot);

} // namespace quillset
