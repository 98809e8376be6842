// The commands of connecting: identification, reset, the print state blocks, paper feed,
// power-off and the RT-37 protocol switch.
#include "sim/CommandTable.h"

#include <array>

namespace quillset::sim {

namespace {

// The field is a template argument, so each instantiation is a plain function that fits a row's
// handle. It stores the last byte, which is the parameter only because its rows declare exactly
// one.
template <std::uint8_t PrinterState::*Field> void SetByte(Printer& printer, ByteView command) {
    printer.State().*Field = command.back();
}

void Identify(Printer& printer, ByteView) {
    printer.ReplyData(IdentificationBlock(printer.Config()));
}
void ResetPrinter(Printer& printer, ByteView) {
    printer.Reset();
}
void SetLeftMargin(Printer& printer, ByteView command) {
    // Low byte first: parameters 0x10 0x01 give 0x0110, a margin of 272.
    printer.State().leftMargin = static_cast<std::uint16_t>(command[2] | command[3] << 8);
}
void FeedDots(Printer& printer, ByteView command) {
    // Goes before the feed is recorded, so that text still in the open line lands on the paper
    // ahead of it.
    printer.PrintOpenLine();
    printer.State().fedDotLines += command[2];
    printer.Print(PaperLine{"", PaperKind::Feed, 0, 0, command[2]});
}
void PowerOff(Printer& printer, ByteView) {
    printer.State().poweredOff = true;
}

// Only the RT-37 switches protocols by packet; to the others the packets are noise.
void ProtocolOn(Printer& printer, ByteView) {
    // On other families the row still matches, so the packet's six bytes are consumed without
    // effect.
    if (printer.Family() == 1)
        printer.SetLinkMode(true);
}
void ProtocolOff(Printer& printer, ByteView) {
    if (printer.Family() == 1)
        printer.SetLinkMode(false);
}

// The parameter count must cover the highest index a handler reads: GS L reads command[3] behind a
// two-byte prefix, hence 2. A prefix cannot contain a NUL, where its string_view would end.
constexpr auto Rows = std::to_array<CommandRow>({
    {"ESC Z", "\033Z", 0, nullptr, Identify},
    {"ESC @", "\033@", 0, nullptr, ResetPrinter},
    {"ESC !", "\033!", 1, nullptr, SetByte<&PrinterState::printMode>},
    {"ESC 3", "\0333", 1, nullptr, SetByte<&PrinterState::lineSpacing>},
    {"ESC Y", "\033Y", 1, nullptr, SetByte<&PrinterState::intensity>},
    {"ESC V", "\033V", 1, nullptr, SetByte<&PrinterState::rotated>},
    {"ESC {", "\033{", 1, nullptr, SetByte<&PrinterState::upsideDown>},
    {"GS L", "\035L", 2, nullptr, SetLeftMargin},
    {"ESC a", "\033a", 1, nullptr, SetByte<&PrinterState::alignment>},
    {"ESC I", "\033I", 1, nullptr, SetByte<&PrinterState::italic>},
    {"ESC %", "\033%", 1, nullptr, SetByte<&PrinterState::percentMode>},
    {"GS w", "\035w", 1, nullptr, SetByte<&PrinterState::barcodeWidth>},
    {"GS H", "\035H", 1, nullptr, SetByte<&PrinterState::barcodeHri>},
    {"GS h", "\035h", 1, nullptr, SetByte<&PrinterState::barcodeHeight>},
    {"ESC J", "\033J", 1, nullptr, FeedDots},
    {"ESC +", "\033+", 0, nullptr, PowerOff},
    {"ProtocolOn", "\x16\x4e\xaa\x81\xbc\x40", 0, nullptr, ProtocolOn},
    {"ProtocolOff", "\x16\x4e\xaa\x81\xbc\x44", 0, nullptr, ProtocolOff},
});

} // namespace

std::span<const CommandRow> ConnectionCommands() {
    // The span stays valid after the return because Rows has static storage.
    return Rows;
}

} // namespace quillset::sim
