#pragma once

#include "cli/Commands.h"
#include "profile/SettingsTable.h"

#include <ostream>
#include <string_view>

namespace quillset::cli {

// Writes the wanted settings on the session's printer as settings set does (SettingsCommands.cpp):
// what it wrote on out, then every one that did not take as it read back; the exit status.
int WriteSettingsCommand(const PrinterSession& session, const SettingValues& wanted,
                         std::string_view operation, std::ostream& out, std::ostream& err);

} // namespace quillset::cli
