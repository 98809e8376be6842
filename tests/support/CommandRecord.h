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

// A command that reads what the printer holds, named with what it reads ("ESC s 6", "GS ) 16",
// "ESC Z", "ESC N"); empty for one that reads nothing (a write, a store, a register written).
std::string ReadingName(const sim::Command& command);

// The readings of a read-back: those at the end of the record (the link protocol switched off
// aside), behind its last command that reads nothing, by ReadingName, and where the first of them
// is in the record.
struct ReadBack {
    std::vector<std::string> readings;
    std::size_t first = 0;
};
ReadBack ReadBackOf(const std::vector<sim::Command>& record);

// The fault switches that lose the reply to the command at place `at` of the record, in a run that
// sends what the record holds.
void WithholdReplyTo(sim::Faults& faults, const std::vector<sim::Command>& record, std::size_t at);

} // namespace quillset::test
