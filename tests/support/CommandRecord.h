#pragma once

#include "sim/PrinterSimulator.h"

#include <string>
#include <vector>

// What a simulated printer received, in a form two runs can be compared by: each command by its
// name and its bytes.
namespace quillset::test {

std::vector<std::string> CommandRecord(const sim::PrinterSimulator& simulator);

// Bytes sent without an acknowledgement may still be on their way when an operation returns:
// this waits, five seconds at most, until the record has stood still for 300 ms, however loaded
// the machine.
void WaitUntilTheRecordStandsStill(const sim::PrinterSimulator& simulator);

// A bad line may make the driver send a command again (an acknowledgement it could not read, a
// reply it had to ask for twice): the printer got what a clean run sends when `got` holds every
// command of `clean` in order and each command more repeats the one just before it.
bool GotWhatACleanRunSends(const std::vector<std::string>& clean, const std::vector<std::string>& got);

// Both records side by side, for a failure message.
std::string BothRecords(const std::vector<std::string>& clean, const std::vector<std::string>& got);

} // namespace quillset::test
