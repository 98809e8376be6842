#pragma once

#include "cli/Commands.h"
#include "profile/SettingsProfile.h"
#include "profile/SettingsWrites.h"

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace quillset::cli {

// One line per printer that changes as its work goes: rewritten in place on a terminal, and
// otherwise printed anew at each step worth a line, so that a log reads as the work went.
class LiveLines {
public:
    LiveLines(std::ostream& out, std::vector<std::string> labels, bool terminal);
    // From any printer's thread. A passing state (progress counts) is shown on a terminal only.
    void Set(std::size_t index, const std::string& text, bool passing = false);

private:
    void Redraw();

    std::mutex mutex_;
    std::ostream& out_;
    std::vector<std::string> labels_;
    std::vector<std::string> texts_;
    bool terminal_;
    bool drawn_ = false;
};

// How one printer of a clone ended.
struct CloneRow {
    std::string port;
    std::string serial;
    std::size_t written = 0;
    bool cutShort = false; // the printer did not take every command of the write
    std::size_t verified = 0;
    std::string failure; // empty when every setting took
    SettingsWriteResult result;
};

// Writes the profile to every port of the session at once, one connection on a thread of its own
// for each: a printer that fails stops only itself. The live lines go to out as the printers work,
// the summary table after; 0 when every printer took every setting, 1 otherwise. A printer of
// another model than the profile's gets nothing unless otherModel says so.
int CloneSettings(const PrinterSession& session, const SettingsProfile& profile, bool dry, bool otherModel,
                  std::ostream& out);

} // namespace quillset::cli
