// The 32-byte identification block that every family sends at connect, and what the pages read
// from it: the name, the firmware version, the features and the model tests built on them.
#include "driver/TDPrinter.h"

#include <algorithm>
#include <array>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the family, the rest is the block, padded with blanks as a short
    // reply would leave the receive buffer.
    std::array<std::uint8_t, quillset::IdentificationSize> block{};
    block.fill(' ');
    std::copy_n(data + 1, std::min(size - 1, block.size()), block.begin());
    quillset::TDPrinter printer;
    printer.SetPrinterFamily(static_cast<std::uint8_t>(data[0] % 8));
    printer.DecodeIdentification(block.data());
    if (printer.PrinterName().size() > quillset::PrinterNameChars)
        std::abort();
    printer.ClockOffered();
    printer.BluetoothNameOffered();
    for (int number = 0; number < 64; ++number)
        printer.RegisterOffered(number);
    for (char digit = '0'; digit <= '9'; ++digit)
        printer.SettingsBlockOffered(digit);
    return 0;
}
