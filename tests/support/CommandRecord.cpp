/*
 * Turns the commands a simulated printer received into text and judges whether a disturbed run
 * sent the same as a clean one. A record taken before WaitUntilTheRecordStandsStill returns can
 * miss commands still on their way. GotWhatACleanRunSends compares two records, and BothRecords
 * puts them into one message.
 */
#include "support/CommandRecord.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace quillset::test {

// An ESC Z command becomes the entry "ESC Z [1b5a]".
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

// Allows immediate repeats: for a clean A B, the record A A B passes, but A B A and a lone A fail.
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

// Wants three looks in a row, 100 ms apart, without a new command, and returns after 50 looks,
// about 5 s, in any case.
void WaitUntilTheRecordStandsStill(const sim::PrinterSimulator& simulator) {
    std::size_t before = simulator.Commands().size();
    for (int look = 0, still = 0; look < 50 && still < 3; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t now = simulator.Commands().size();
        still = now == before ? still + 1 : 0;
        before = now;
    }
}

} // namespace quillset::test
