#pragma once

#include "link/WallClock.h"
#include "profile/SettingsTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillset {

// A printer's settings kept as a file: where they were read (family, model, firmware, serial
// number, when), and every setting of the family that the printer had, by its name.
struct SettingsProfile {
    Family family = Family::RT21;
    std::string model;
    int firmware = 0;
    std::string serial;
    std::string readAt; // "2024-06-14 09:30:00", this computer's local time
    SettingValues settings;
};

// The format this program writes and reads; a file of a later one is refused, not guessed at.
constexpr int ProfileFormatVersion = 1;
constexpr std::string_view ProfileFormatName = "quillset-settings";

// The readings of the printer as a profile; its secrets (WiFi password, pairing key) only when
// asked for.
SettingsProfile ProfileOf(const TDPrinter& printer, const SettingReadings& readings,
                          const std::string& serial, bool withSecrets, const WallTime& readAt);
bool HoldsSecrets(const SettingsProfile& profile);
// Why the profile is not this printer's own model's, or nothing when it is: "the settings of a
// KVD-630, and the printer is a KVD-730". The same family takes them, but not necessarily as meant.
std::optional<std::string> OtherModel(const SettingsProfile& profile, const TDPrinter& printer);

// The file's text: the settings in the table's order, one a line, so that two files of the same
// settings are the same file and a change shows as a changed line.
std::string ProfileText(const SettingsProfile& profile);
// The profile in a file's text, or nothing after putting "line N: what is wrong" into error.
std::optional<SettingsProfile> ParseProfile(std::string_view text, std::string& error);

// Files. A profile holding secrets is created readable by its owner only, before its first byte;
// the file appears whole or not at all. False, with why in error, when it cannot be written.
bool WriteProfileFile(const std::string& path, const SettingsProfile& profile, std::string& error);
std::optional<SettingsProfile> ReadProfileFile(const std::string& path, std::string& error);

} // namespace quillset
