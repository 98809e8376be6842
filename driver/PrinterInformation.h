#pragma once

#include "driver/Outcome.h"
#include "driver/SettingsBlocks.h"
#include "driver/TDPrinter.h"

#include <map>
#include <optional>
#include <string>

namespace quillset {

// Everything Get Information reads from a printer. The window and the command line both show it
// from here, so both ask the same things in the same order and tell a missing reading the same way.
struct PrinterInformation {
    Reading<TDPrinter::ClockTime> clock;   // clock models
    std::map<int, Reading<int>> registers; // RT-37: every register its firmware offers
    Reading<std::uint8_t> voltage;
    Reading<std::uint8_t> chargeVoltage; // measured again for the charge, as the window always has
    Reading<std::string> serial;         // grouped, or the short serial as it comes
    std::string serialAsSent; // the whole serial as the printer sent it, for files; empty when not read
    Reading<std::string> universalReader; // the contactless reader's name
    Reading<GeneralBlockFields> general;
    Reading<BluetoothBlockFields> bluetooth;
    Reading<WifiBlockFields> wifi;
    Reading<LanBlockFields> lan;

    // A register's value when it was read.
    std::optional<int> Register(int number) const;
};

// Reads in the order Get Information always has: the clock, the RT-37 registers, the battery,
// the serial number, the contactless reader and the settings blocks. Once the printer stops
// answering (the line went away, or nothing is acknowledged any more) the rest is not asked for
// and stays not read.
PrinterInformation ReadPrinterInformation(TDPrinter& printer, Outcome& outcome);

// The settings alone, read as Get Information reads them: the RT-37 registers, the serial number
// (which names the printer they belong to) and the settings blocks. The KVD option switches come
// with the identification.
PrinterInformation ReadPrinterSettings(TDPrinter& printer, Outcome& outcome);

} // namespace quillset
