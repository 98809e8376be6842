#pragma once

#include "cli/Commands.h"
#include "driver/SettingSteps.h"
#include "profile/SettingsTable.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quillset::cli {

// Writes the wanted settings on the session's printer as settings set does (SettingsCommands.cpp):
// what it wrote on out, then every one that did not take as it read back; the exit status.
int WriteSettingsCommand(const PrinterSession& session, const SettingValues& wanted,
                         std::string_view operation, std::ostream& out, std::ostream& err);

// "Note: the store command also keeps the line spacing 28 that every connection sets; add
// line-spacing=N to keep another", a line.
std::string KeptByStoreNote(const std::vector<KeptByStore>& kept);
// "The printer now runs at 9600 bit/s and answers there: give --speed 9600 from now on", a line.
std::string NewSpeedNote(std::uint32_t speed);

} // namespace quillset::cli
