// quillset-cli: the printer driver from the command line, against a real port or, where the
// build has it, the built-in printer simulator.
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/StandIn.h"
#include "cli/TerminalText.h"
#include "link/StopSignals.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace quillset;
using namespace quillset::cli;

int main(int argc, char** argv) {
    // From here on a signal to stop ends the operation at its next safe point with its report; a
    // second one stops every port at once.
    const StopSignals stops(2);
    // Every reason names what the operator gave (a path, a command, an argument) as it came.
    const TerminalFilter reasons(std::cerr);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const StandIn standIn = PrinterStandIn();
    std::string error;
    const std::optional<Options> options = ParseOptions(arguments, error);
    if (!options) {
        std::cerr << "quillset-cli: " << error << "\n" << Usage(static_cast<bool>(standIn.start));
        return ExitUsage;
    }
    if (options->help) {
        std::cout << Usage(static_cast<bool>(standIn.start));
        return ExitOk;
    }
    if (options->version) {
        const std::string qt = QtVersionText();
        std::cout << "quillset-cli " << QUILLSET_VERSION << (qt.empty() ? "" : " (Qt " + qt + ")") << "\n";
        return ExitOk;
    }
    if (const std::optional<std::string> unready =
            standIn.unready ? standIn.unready(*options) : std::nullopt) {
        std::cerr << "quillset-cli: " << *unready << "\n";
        return ExitFailed;
    }
    const int status = RunCommand(*options, std::cout, std::cerr, standIn.start, standIn.startModem);
    std::cout.flush();
    return StatusAfterSignals(standIn.finish ? standIn.finish(*options, status) : status, std::cerr);
}
