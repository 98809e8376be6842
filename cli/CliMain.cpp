// quillset-cli: the printer driver from the command line, against a real port or the built-in
// printer simulator.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Options.h"

using namespace quillset;
using namespace quillset::cli;

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const std::optional<Options> options = ParseOptions(arguments, error);
    if (!options) {
        std::cerr << "quillset-cli: " << error << "\n" << Usage();
        return ExitUsage;
    }
    if (options->help) {
        std::cout << Usage();
        return ExitOk;
    }
    return RunCommand(*options, std::cout, std::cerr);
}
