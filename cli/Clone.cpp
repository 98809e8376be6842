// restore to several ports: one thread and one connection per printer, a live line for each and
// a summary table at the end.
#include "cli/Clone.h"

#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/SettingsWriting.h"
#include "cli/TerminalText.h"
#include "driver/Outcome.h"
#include "driver/PrinterText.h"
#include "driver/TDPrinter.h"
#include "profile/SettingsWrites.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace quillset::cli {

// texts_ is sized from the member labels_, not from the parameter, which has been moved from by
// then. This relies on labels_ being declared before texts_ in the class.
LiveLines::LiveLines(std::ostream& out, std::vector<std::string> labels, bool terminal)
    : out_(out), labels_(std::move(labels)), texts_(labels_.size()), terminal_(terminal) {}

// The lock covers both the texts and the stream, so lines from different threads do not mix. An
// unchanged text is dropped, and so is an index without a line. In a log, a passing text is
// remembered but not printed.
void LiveLines::Set(std::size_t index, const std::string& text, bool passing) {
    const std::lock_guard lock(mutex_);
    if (index >= texts_.size() || texts_[index] == text)
        return;
    texts_[index] = text;
    if (terminal_) {
        Redraw();
    } else if (!passing) {
        out_ << labels_[index] << ": " << text << "\n";
        out_.flush();
    }
}

// Must be called with mutex_ held, as Set does. With three labels, each redraw after the first
// moves the cursor up three lines, then clears and rewrites each, which leaves it below the block
// again.
void LiveLines::Redraw() {
    if (drawn_)
        out_ << "\x1b[" << labels_.size() << "A";
    for (std::size_t i = 0; i < labels_.size(); ++i)
        out_ << "\r\x1b[2K" << labels_[i] << ": " << texts_[i] << "\n";
    out_.flush();
    drawn_ = true;
}

namespace {

// Runs on a thread of its own with its own connection. A failure ends up in the row's failure
// text, which the table, the live line and the exit status are all drawn from.
CloneRow CloneOne(const PrinterSession& session, std::size_t index, const SettingsProfile& profile, bool dry,
                  bool otherModel, LiveLines& live) {
    CloneRow row;
    row.port = session.ports[index];
    live.Set(index, "connecting");
    TDPrinter printer;
    StopOnSignals(printer);
    if (!printer.Connect(static_cast<std::uint8_t>(session.family), row.port, session.speed)) {
        row.failure = "Printer connection failed! " + ConnectFailureReason(printer, row.port);
        live.Set(index, "failed: " + row.failure);
        return row;
    }
    // The model can be compared only after connecting, and it must be done before WriteSettings.
    // With otherModel set the comparison is skipped.
    if (const std::optional<std::string> other = otherModel ? std::nullopt : OtherModel(profile, printer)) {
        printer.Disconnect();
        row.failure = "the profile holds " + *other + "; nothing was sent";
        live.Set(index, "failed: " + row.failure);
        return row;
    }
    live.Set(index, "reading its settings");
    Outcome outcome(printer, "restore");
    // The callback is marked as passing, so step counts stay out of a log. It holds live by
    // reference, which works because CloneSettings keeps live until the threads have ended.
    outcome.SetWatch({[&live, index](std::size_t done, std::size_t expected) {
                          if (expected > 0)
                              live.Set(index, "writing: " + std::to_string(done) + " steps done", true);
                      },
                      {},
                      {},
                      {}});
    row.result = WriteSettings(printer, outcome, profile.settings, dry);
    printer.Disconnect();
    const SettingsWriteResult& result = row.result;
    row.serial = result.serial;
    row.written = result.changed.size();
    // Cut short means a real run that had settings to change but whose write did not complete; a
    // dry run or a printer that already matched does not count.
    row.cutShort = !dry && !result.changed.empty() && !result.written;
    row.verified = result.verified;
    if (outcome.Failed())
        row.failure = outcome.Message();
    else if (dry)
        row.verified = 0;
    live.Set(index, row.failure.empty() ? (dry ? "would write " + std::to_string(row.written) + " settings"
                                               : "verified " + std::to_string(row.verified) + " settings")
                                        : "failed: " + row.failure);
    return row;
}

// The first two columns start at 4 and 6, the lengths of "port" and "serial", and grow to the
// longest entry. The number columns are 8 wide, like their headings.
void PrintTable(const std::vector<CloneRow>& rows, bool dry, std::ostream& out) {
    std::size_t portWidth = 4;
    std::size_t serialWidth = 6;
    for (const CloneRow& row : rows) {
        portWidth = std::max(portWidth, row.port.size());
        serialWidth = std::max(serialWidth, row.serial.size());
    }
    out << std::left << std::setw(static_cast<int>(portWidth)) << "port"
        << "  " << std::setw(static_cast<int>(serialWidth)) << "serial"
        << "  " << (dry ? "to write" : " written") << "  verified  failed\n";
    for (const CloneRow& row : rows) {
        // A printer counts as reached when it gave a serial number or had settings to write;
        // otherwise its counts are shown as "-", not as 0.
        const bool reached = !row.serial.empty() || row.written > 0;
        // A write cut short wrote some of its settings, and which is not known.
        const std::string written = !reached ? "-" : row.cutShort ? "partly" : std::to_string(row.written);
        out << std::left << std::setw(static_cast<int>(portWidth)) << row.port << "  "
            << std::setw(static_cast<int>(serialWidth))
            << (row.serial.empty() ? "-" : PrinterTerminalText(row.serial)) << "  " << std::right
            << std::setw(8) << written << "  " << std::setw(8)
            << (reached && !dry ? std::to_string(row.verified) : "-") << "  "
            << (row.failure.empty() ? "-" : PrinterTerminalText(row.failure)) << "\n";
    }
}

} // namespace

int CloneSettings(const PrinterSession& session, const SettingsProfile& profile, bool dry, bool otherModel,
                  std::ostream& out) {
    // Lines are redrawn in place only when out is std::cout itself and standard output is a
    // terminal; any other stream gets plain log lines.
    LiveLines live(out, session.ports, &out == &std::cout && isatty(STDOUT_FILENO) != 0);
    // Sized before the threads start, so each thread fills its own element without a lock and the
    // vector never moves its rows meanwhile.
    std::vector<CloneRow> rows(session.ports.size());
    {
        // The enclosing block matters: leaving it destroys the jthreads, which joins them, so the
        // rows are complete before the table is printed. The index is captured by value because
        // the loop goes on changing it.
        std::vector<std::jthread> printers;
        for (std::size_t i = 0; i < session.ports.size(); ++i)
            printers.emplace_back([&, i] { rows[i] = CloneOne(session, i, profile, dry, otherModel, live); });
    }
    out << "\n";
    PrintTable(rows, dry, out);
    // Every printer gets the same writes, so what their stores kept, and their new speed, is told once.
    std::vector<KeptByStore> kept;
    for (const CloneRow& row : rows)
        for (const KeptByStore& one : row.result.keptByStore)
            if (std::find(kept.begin(), kept.end(), one) == kept.end())
                kept.push_back(one);
    if (!kept.empty())
        out << KeptByStoreNote(kept);
    for (const CloneRow& row : rows)
        if (row.result.newSpeed)
            out << row.port << ": " << NewSpeedNote(*row.result.newSpeed);
    // One failed printer is enough for ExitFailed, even when the others took everything.
    const bool all =
        std::all_of(rows.begin(), rows.end(), [](const CloneRow& row) { return row.failure.empty(); });
    return all ? ExitOk : ExitFailed;
}

} // namespace quillset::cli
