#pragma once

#include "driver/Outcome.h"
#include "driver/SettingsWrite.h"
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

// A wanted setting that reads back otherwise, or not at all.
struct SettingNotTaken {
    std::string name;
    std::string wanted;
    std::string readBack; // "(not read)" when it did not come
};
std::vector<SettingNotTaken> SettingsNotTaken(const SettingValues& wanted, const SettingReadings& readBack);

// The settings of the printer as it holds them now, read on its connection as Get Information
// reads them, with the identification asked again for the KVD switches.
SettingReadings ReadCurrentSettings(TDPrinter& printer, Outcome& outcome, bool identifyAgain);

struct SettingsWriteResult {
    std::optional<std::string> refusal; // nothing was sent
    std::string serial;                 // the printer's serial number, as read
    std::vector<std::string> changed;   // sent (or, dry, to be sent)
    std::vector<std::string> writeOnly; // of them, those the printer cannot report back
    std::vector<SettingNotTaken> notTaken;
    std::size_t verified = 0; // wanted settings that read back as wanted
    // What the store commands kept, unasked, of the print state every connection sets.
    std::vector<KeptByStore> keptByStore;
    std::optional<std::uint32_t> newSpeed; // the printer took a new speed and answers at it
};

// On a connected printer: reads what it holds, writes the wanted settings that differ (nothing
// when dry), then reads every wanted setting back. The outcome is complete only when every one of
// them took; those that did not are its failure, one by one in the result. A new speed is written
// last; the connection follows it and is made again at it before the read-back, so that the
// printer is known to answer there. Settings the printer cannot report are written and not read.
SettingsWriteResult WriteSettings(TDPrinter& printer, Outcome& outcome, const SettingValues& wanted,
                                  bool dry);

// "Settings that did not take: sound, usb-a-wakeup".
std::string NotTakenMessage(const std::vector<SettingNotTaken>& notTaken);

} // namespace quillset
