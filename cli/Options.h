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

struct Options {
    std::string command;
    std::vector<std::string> arguments; // what follows the command
    std::optional<int> family;          // --family 0..3
    std::string port;                   // --port NAME (bare name under /dev, or a path): the first
    std::vector<std::string> ports;     // every --port, in order (restore clones to several)
    std::uint32_t speed = 115200;       // --speed BPS
    std::string simulate;               // --simulate MODEL
    bool noProbe = false;               // --no-probe: a simulated KVD printer that ignores the probe
    bool help = false;
};

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);
std::string Usage();

} // namespace quillset::cli
