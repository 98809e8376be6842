#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillset::cli {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// The reader worked and found nothing: no card in the field, no barcode under the scanner, no card
// swiped in time.
constexpr int ExitNothingThere = 3;
// The printer has nothing of what the command is for (no settings this program sets, no clock, no
// WiFi, LAN or Bluetooth module); nothing was sent. The same status as nothing there: what the
// command looks for is not to be had from this printer.
constexpr int ExitLacksIt = ExitNothingThere;
// A run that a stop signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE) ended: this plus the signal's number,
// as a shell reports a program the signal killed.
constexpr int ExitSignalBase = 128;

struct Options {
    std::string command;
    std::vector<std::string> arguments; // what follows the command
    std::optional<int> family;          // --family 0..3
    std::string port;                   // --port NAME (bare name under /dev, or a path): the first
    std::vector<std::string> ports;     // every --port, in order (restore clones to several)
    std::uint32_t speed = 115200;       // --speed BPS
    std::string simulate;               // --simulate MODEL
    bool noProbe = false;               // --no-probe: a simulated KVD printer that ignores the probe
    std::string paper;                  // --paper FILE.png: what the simulated printer printed
    bool trace = false;                 // --trace: every frame to and from the printer on standard error
    bool json = false;                  // --json: one JSON object on standard output in place of the text
    bool help = false;
    bool version = false; // --version
};

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);
// Without the simulator's options where the program has no simulator to offer.
std::string Usage(bool simulatorOffered = true);

} // namespace quillset::cli
