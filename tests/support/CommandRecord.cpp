/*
 * Turns the simulator's command log into text that can be compared, and finds in it the readings
 * that end an operation. A disturbed run is held against a clean one, with immediate repeats
 * allowed. The index found by ReadBackOf refers to the same record that WithholdReplyTo takes, so
 * a chosen reading can be left unanswered in a later run.
 */
#include "support/CommandRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace quillset::test {

// An entry is the name and the bytes in hex, such as "ESC Z [1b5a]".
std::vector<std::string> CommandRecord(const sim::PrinterSimulator& simulator) {
    std::vector<std::string> record;
    for (const sim::Command& command : simulator.Commands()) {
        std::string entry = command.name + " [";
        for (const std::uint8_t byte : command.bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            entry += hex;
        }
        record.push_back(entry + "]");
    }
    return record;
}

// Accepts the clean entries in order, with extras only as repeats of the entry just before. For
// clean A B, A A B passes, A B A fails on its last entry, and A alone fails with 1 of 2 matched.
bool GotWhatACleanRunSends(const std::vector<std::string>& clean, const std::vector<std::string>& got) {
    std::size_t matched = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (matched < clean.size() && got[i] == clean[matched])
            ++matched;
        else if (i == 0 || got[i] != got[i - 1])
            return false;
    }
    return matched == clean.size();
}

std::string BothRecords(const std::vector<std::string>& clean, const std::vector<std::string>& got) {
    const auto joined = [](const std::vector<std::string>& record) {
        std::string text;
        for (const std::string& entry : record)
            text += (text.empty() ? "" : " ") + entry.substr(0, entry.find(" ["));
        return text;
    };
    return "clean: " + joined(clean) + "\ngot:   " + joined(got);
}

// Ends after three unchanged counts in a row, 100 ms apart, or after 50 looks, about 5 seconds.
void WaitUntilTheRecordStandsStill(const sim::PrinterSimulator& simulator) {
    std::size_t before = simulator.Commands().size();
    for (int look = 0, still = 0; look < 50 && still < 3; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t now = simulator.Commands().size();
        still = now == before ? still + 1 : 0;
        before = now;
    }
}

// An empty result means the command is not a reading.
std::string ReadingName(const sim::Command& command) {
    if (command.name == "ESC s" && command.bytes.size() >= 3)
        return "ESC s " + std::string(1, static_cast<char>(command.bytes[2]));
    if (command.name == "GS )" && command.bytes.size() >= 2) {
        // The argument runs from the third byte to the first NUL, or to the end.
        const std::string argument(command.bytes.begin() + 2,
                                   std::find(command.bytes.begin() + 2, command.bytes.end(), 0));
        return argument.find(' ') == std::string::npos ? "GS ) " + argument : "";
    }
    return command.name == "ESC Z" || command.name == "ESC N" || command.name == "ESC n" ? command.name : "";
}

ReadBack ReadBackOf(const std::vector<sim::Command>& record) {
    // The RT-37's link protocol switched off as the connection ends, once it has reached the
    // printer, is no part of the operation.
    std::size_t end = record.size();
    if (end > 0 && record[end - 1].name == "ProtocolOff")
        --end;
    ReadBack readBack;
    // Walks back over the unbroken run of readings at the end; with none, first stays at end.
    readBack.first = end;
    while (readBack.first > 0 && !ReadingName(record[readBack.first - 1]).empty())
        --readBack.first;
    for (std::size_t at = readBack.first; at < end; ++at)
        readBack.readings.push_back(ReadingName(record[at]));
    return readBack;
}

// Requires at < record.size(). For ESC Z, ESC N, ESC Z and at = 2, one earlier ESC Z is let
// through. Only names are compared, not arguments.
void WithholdReplyTo(sim::Faults& faults, const std::vector<sim::Command>& record, std::size_t at) {
    faults.withheldReplyCommand = record[at].name;
    faults.withheldReplyPasses = static_cast<int>(
        std::count_if(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(at),
                      [&](const sim::Command& command) { return command.name == record[at].name; }));
}

} // namespace quillset::test
