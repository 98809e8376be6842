#pragma once

#include "driver/Outcome.h"
#include "driver/SettingSteps.h"
#include "driver/TDPrinter.h"
#include "profile/SettingsTable.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillset {

// What a write of settings is to do on one printer: the settings it is to hold (its own, with the
// wanted ones over them), those of the wanted that it holds otherwise now, and the writes of the
// Setup pages that carry them.
struct SettingsPlan {
    SettingValues target;
    std::vector<std::string> changed;
    std::set<SettingGroup> groups;
};

// A plan that sends nothing a page would not: every wanted setting one this printer has, of its
// family, and every write the changes need complete (a WiFi write sends all its fields, so those
// the wanted settings leave out must have been read). Nothing, and why, otherwise.
std::optional<SettingsPlan> PlanSettings(const TDPrinter& printer, const SettingReadings& current,
                                         const SettingValues& wanted, std::string& refusal);

// The commands of the plan's writes, in the order and with the pauses the Setup pages have.
SettingSteps StepsOf(TDPrinter& printer, const SettingsPlan& plan);

// A wanted setting that reads back otherwise. One whose reading did not come back is not read,
// and says nothing of whether it took.
struct SettingNotTaken {
    std::string name;
    std::string wanted;
    std::string readBack;
};
std::vector<SettingNotTaken> SettingsNotTaken(const SettingValues& wanted, const SettingReadings& readBack);
// The wanted settings that did not read back.
std::vector<std::string> SettingsNotReadBack(const SettingValues& wanted, const SettingReadings& readBack);

// The settings of the printer as it holds them now, read on its connection as Get Information
// reads them, with the identification asked again for the KVD switches: when that answer does not
// come, the switches are not read (the connection's identification tells them as they were).
SettingReadings ReadCurrentSettings(TDPrinter& printer, Outcome& outcome, bool identifyAgain);

struct SettingsWriteResult {
    std::optional<std::string> refusal; // nothing was sent
    bool lacking = false;               // refused: the printer has no such setting
    std::string serial;                 // the printer's serial number, as sent
    std::vector<std::string> changed;   // to be written (or, dry, that would be)
    std::vector<std::string> writeOnly; // of them, those the printer cannot report back
    bool written = false;               // the printer took every command of the write
    std::size_t commandsTaken = 0;
    std::size_t commands = 0;
    std::vector<SettingNotTaken> notTaken; // of the changed, read back otherwise
    std::vector<std::string> notReadBack;  // of the changed, whose reading did not come back
    std::size_t verified = 0;              // of the changed, read back as written
    // What the store commands kept, unasked, of the print state every connection sets.
    std::vector<KeptByStore> keptByStore;
    std::optional<std::uint32_t> newSpeed; // the printer took a new speed and answers at it
};

// On a connected printer: reads what it holds, writes the wanted settings that differ (nothing
// when dry), then, unless the printer stopped answering, reads the written ones back. The outcome
// is complete only when every command was taken and every written setting read back as written;
// those that did not take are its failure, one by one in the result. Settings that were not
// written are not judged by the read-back, nor are those the printer cannot report. A new speed
// is written last; the connection follows it and is made again at it before the read-back, so
// that the printer is known to answer there.
SettingsWriteResult WriteSettings(TDPrinter& printer, Outcome& outcome, const SettingValues& wanted,
                                  bool dry);

// "Settings that did not take: sound, usb-a-wakeup".
std::string NotTakenMessage(const std::vector<SettingNotTaken>& notTaken);
// "Settings written but not read back: wifi.ssid".
std::string NotReadBackMessage(const std::vector<std::string>& notReadBack);

} // namespace quillset
