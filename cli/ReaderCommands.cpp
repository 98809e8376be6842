// The card readers from the command line: swipe a magnetic card, reset a smart card, read a Mifare
// card.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "driver/TDPrinter.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <string>

namespace quillset::cli {

namespace {

constexpr std::uint16_t SwipeSecondsDefault = 10;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void NoteInterrupt(int) {
    interrupted = 1;
}

// While it lives, Ctrl+C ends a card wait cleanly (the reader is released) instead of the program.
class InterruptCancels {
public:
    InterruptCancels() : previous_(std::signal(SIGINT, NoteInterrupt)) { interrupted = 0; }
    ~InterruptCancels() { std::signal(SIGINT, previous_); }
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;
    static bool Interrupted() { return interrupted != 0; }

private:
    void (*previous_)(int);
};

std::string Hex(std::uint32_t value, int digits) {
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%0*X", digits, static_cast<unsigned>(value));
    return text.data();
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : " ") + Hex(bytes[i], 2);
    return text;
}

bool Failed(std::ostream& err, const char* message) {
    err << message << "\n";
    return false;
}

// The steps of a Mifare read; a step that fails names itself, a non-zero status ends the read.
bool ReadMifare(TDPrinter& printer, std::ostream& out, std::ostream& err) {
    std::uint8_t status = 0, rq1 = 0, rq2 = 0, extra = 0;
    std::uint32_t serial = 0;
    if (!printer.MifarePowerOn())
        return Failed(err, "Mifare power on failed!");
    if (!printer.MifareConfig(status))
        return Failed(err, "Mifare config failed!");
    if (status == 0 && !printer.MifareRequest(status, rq1, rq2))
        return Failed(err, "Mifare request failed!");
    if (status == 0 && !printer.MifareAnticollision(status, serial))
        return Failed(err, "Mifare anticollision failed!");
    if (status == 0 && !printer.MifareSelect(serial, status, extra))
        return Failed(err, "Mifare selectcard failed!");
    out << "Card Status: " << Hex(status, 2) << " Serial: " << Hex(serial, 8) << " RQ1: " << Hex(rq1, 2)
        << " RQ2: " << Hex(rq2, 2) << "\n";
    return true;
}

} // namespace

int SwipeCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                 std::ostream& err) {
    const std::optional<unsigned> seconds = OptionalNumberArgument(arguments, SwipeSecondsDefault, 0, 65535);
    if (!seconds) {
        err << "quillset-cli: swipe takes the seconds to wait, 0 to 65535 (0: no limit)\n";
        return ExitUsage;
    }
    if (!printer.HasFeature(Feature::MagStripeReader)) {
        err << "quillset-cli: the printer reports no magnetic stripe reader\n";
        return ExitFailed;
    }
    out << "Swipe a card (Ctrl+C cancels)...\n" << std::flush;
    TDPrinter::TrackBuffer track1{}, track2{}, track3{};
    const InterruptCancels cancels;
    if (!printer.MagCardRead(&track1, &track2, &track3, static_cast<std::uint16_t>(*seconds),
                             InterruptCancels::Interrupted)) {
        err << (InterruptCancels::Interrupted() ? "Card reading cancelled\n" : "Card reading failed!\n");
        return ExitFailed;
    }
    out << "Card successfully read!\n"
        << "Track 1: " << track1.data() << "\nTrack 2: " << track2.data() << "\nTrack 3: " << track3.data()
        << "\n";
    return ExitOk;
}

int SmartCardResetCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                          std::ostream& err) {
    const bool sam = arguments.size() == 1 && arguments[0] == "--sam";
    if (arguments.size() > 1 || (arguments.size() == 1 && !sam)) {
        err << "quillset-cli: smartcard-reset takes only --sam\n";
        return ExitUsage;
    }
    if (!printer.HasFeature(Feature::SmartCardChannel)) {
        err << "quillset-cli: the printer offers no smart card reader (it needs the link protocol)\n";
        return ExitFailed;
    }
    if (!printer.SmartCardOpen()) {
        err << "Init SmartCard Failed!\n";
        return ExitFailed;
    }
    printer.SmartCardSelectSlot(sam ? 1 : 0);
    TDPrinter::AtrBuffer atr{};
    std::size_t length = 0;
    std::uint8_t protocol = 0;
    const bool reset = printer.SmartCardReset(&atr, &length, &protocol);
    printer.SmartCardClose();
    if (!reset) {
        err << "Reset Card Failed!\n";
        return ExitFailed;
    }
    out << (sam ? "SAM Slot" : "Main Slot") << "\nReset: " << int(protocol) << " "
        << HexBytes(atr.data(), length) << "\n";
    return ExitOk;
}

int MifareCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                  std::ostream& err) {
    if (!arguments.empty()) {
        err << "quillset-cli: mifare takes no arguments\n";
        return ExitUsage;
    }
    if (!printer.HasFeature(Feature::ContactlessChannel)) {
        err << "quillset-cli: the printer offers no contactless reader (it needs the link protocol)\n";
        return ExitFailed;
    }
    std::array<char, 100> info{};
    printer.UrOpenInfo(info.data(), info.size());
    const bool read = ReadMifare(printer, out, err);
    printer.UrClose();
    return read ? ExitOk : ExitFailed;
}

} // namespace quillset::cli
