/*
 * Turns the program's arguments into an Options value and composes the usage text. One pass picks
 * out the options known here wherever they stand; the first other argument becomes the command,
 * and the rest are kept in order for that command to parse. Checks that involve more than one
 * argument wait until the pass is over, so the order of the options does not matter to them. The
 * first mistake ends the parse with a reason in error and no Options.
 */
#include "cli/Options.h"

#include "cli/Commands.h"
#include "cli/Platform.h"
#include "driver/InformationTables.h"
#include "driver/Models.h"
#include "link/WholeNumber.h"

#include <algorithm>

namespace quillset::cli {

namespace {

// The caller's number changes only when WholeNumber accepts the text; a refused text leaves it as
// it was.
template <typename Number> bool ParseNumber(const std::string& text, Number& value) {
    const std::optional<Number> parsed = WholeNumber<Number>(text);
    if (parsed)
        value = *parsed;
    return parsed.has_value();
}

// Takes the value of an option that needs one, from "--name VALUE" or "--name=VALUE".
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& index, const std::string& name,
               std::string& value, std::string& error) {
    const std::string& argument = arguments[index];
    // For --port=COM1 the name is 6 characters long, so the sign is at index 6 and the value
    // starts at 7. An empty value, as in --port=, is accepted here.
    if (argument.size() > name.size() && argument[name.size()] == '=') {
        value = argument.substr(name.size() + 1);
        return true;
    }
    if (index + 1 >= arguments.size()) {
        error = name + " needs a value";
        return false;
    }
    // Moving index past the value keeps the caller's loop from reading it again as an option or
    // the command. It is taken as it stands, even if it begins with dashes.
    value = arguments[++index];
    return true;
}

// The equals sign is part of the prefix, so --port and --port=COM1 match but --ports does not.
// TakeValue relies on the same name having matched here.
bool IsOption(const std::string& argument, const std::string& name) {
    return argument == name || argument.rfind(name + "=", 0) == 0;
}

// "1200, 2400, ... or 115200": the speeds of the printers' Speed list.
std::string SpeedList() {
    std::string list;
    for (std::size_t i = 0; i < SerialSpeeds.size(); ++i)
        list += (i == 0                         ? ""
                 : i + 1 == SerialSpeeds.size() ? " or "
                                                : ", ") +
                std::to_string(SerialSpeeds[i]);
    return list;
}

// Only the speeds a printer can be set to: another is the caller's mistake, whatever the port
// would take.
bool IsPrinterSpeed(std::uint32_t speed) {
    return std::find(SerialSpeeds.begin(), SerialSpeeds.end(), speed) != SerialSpeeds.end();
}

} // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string value;
        if (argument == "--help" || argument == "-h") {
            // Only noted, and the pass goes on: a mistake elsewhere on the line still fails the
            // parse.
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--trace") {
            options.trace = true;
        } else if (argument == "--no-probe") {
            options.noProbe = true;
        } else if (IsOption(argument, "--family")) {
            int family = 0;
            if (!TakeValue(arguments, i, "--family", value, error))
                return std::nullopt;
            if (!ParseNumber(value, family) || family < 0 || family > 3) {
                error = "--family takes 0 (RT-21), 1 (RT-37), 2 (MVT-26) or 3 (KVD family), not " + value;
                return std::nullopt;
            }
            // 0 is a real family, so whether one was given is told by the optional being set, not
            // by the number.
            options.family = family;
        } else if (IsOption(argument, "--port")) {
            if (!TakeValue(arguments, i, "--port", value, error))
                return std::nullopt;
            options.ports.push_back(value);
            // With --port A --port B this stays A, while ports holds both.
            options.port = options.ports.front();
        } else if (IsOption(argument, "--speed")) {
            if (!TakeValue(arguments, i, "--speed", value, error))
                return std::nullopt;
            // The number goes straight into options.speed, even one such as 1201 that the list
            // then refuses; the return below drops it with the rest.
            if (!ParseNumber(value, options.speed) || !IsPrinterSpeed(options.speed)) {
                error = "--speed takes " + SpeedList() + " (bits per second), not " + value;
                return std::nullopt;
            }
        } else if (IsOption(argument, "--simulate")) {
            if (!TakeValue(arguments, i, "--simulate", options.simulate, error))
                return std::nullopt;
        } else if (IsOption(argument, "--paper")) {
            if (!TakeValue(arguments, i, "--paper", options.paper, error))
                return std::nullopt;
        } else if (argument.rfind("--", 0) == 0 && options.command.empty()) {
            // An unknown option is refused only while there is no command yet. After the command,
            // one such as --password-file falls through to the last branch and is left to the
            // command's own parser.
            error = "unknown option " + argument;
            return std::nullopt;
        } else if (options.command.empty()) {
            options.command = argument;
        } else {
            options.arguments.push_back(argument);
        }
    }
    // An empty --paper= counts as not given. The rule holds with --help too, as nothing before it
    // returns early for help.
    if (!options.paper.empty() && options.simulate.empty()) {
        error = "--paper draws what the simulated printer printed: give --simulate MODEL too";
        return std::nullopt;
    }
    if (!options.help && !options.version && options.command.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    return options;
}

// Only the text depends on simulatorOffered; ParseOptions takes --simulate, --paper and --no-probe
// either way.
std::string Usage(bool simulatorOffered) {
    std::string text = simulatorOffered
                           ? "usage: quillset-cli [--family N --port NAME] [--speed BPS] [--simulate MODEL "
                             "[--paper FILE.png]] [--trace] [--json]\n"
                             "                    COMMAND [ARGS]\n"
                           : "usage: quillset-cli --family N --port NAME [--speed BPS] [--trace] [--json]\n"
                             "                    COMMAND [ARGS]\n";
    text += "  --family N        0 RT-21, 1 RT-37, 2 MVT-26, 3 KVD-630 / KVD-730 / RT-48/ZR-4400\n";
    text += PortOptionHelp();
    text += "                    (restore takes several, one for each printer to clone the settings to)\n";
    // These speeds are typed out, while the --speed error builds its list from SerialSpeeds, so a
    // change to that table needs this line changed too, as does a new default in Options.
    text += "  --speed BPS       1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200 (default 115200)\n";
    if (simulatorOffered)
        text += "  --simulate MODEL  use the built-in printer simulator (the family follows the model):\n"
                "                    " +
                PrinterModelKeys() +
                "\n"
                "                    --simulate modem: the modem simulator, for the modem commands\n"
                "  --no-probe        with --simulate: a KVD printer that ignores the link probe\n"
                "  --paper FILE.png  with --simulate: write what the command printed as a picture\n";
    text += "  --trace           write every frame to and from the printer, decoded, to standard error\n"
            "                    (passwords and keys as ****)\n";
    text += "  --json            with identify, info, ports, detect and settings: one JSON object on\n"
            "                    standard output in place of the text (docs/json.md)\n";
    text += "  --version         print the program's version and the Qt it runs on\n";
    text += "commands:\n";
    for (const CommandInfo& command : CommandList())
        text += "  " + command.usage + "\n      " + command.summary + "\n";
    // The numbers repeat the Exit constants of Options.h and must change with them. The signal
    // examples are 128 plus the signal's number: SIGINT is 2, which gives 130, and SIGTERM is 15,
    // which gives 143.
    text +=
        "exit status:\n"
        "  0  everything was read and the printer took every command\n"
        "  1  the printer could not be reached, refused, went away or did not answer (the reason on stderr)\n"
        "  2  a mistake on the command line; nothing was sent\n"
        "  3  nothing there: no card in the field, no barcode under the scanner, detect found no\n"
        "     printer; or the printer lacks what the command is for (nothing was sent): a setting\n"
        "     asked of settings, backup or restore, a clock for set-clock, the module of wifi, lan\n"
        "     or bluetooth\n"
        "  128 + N  stopped by signal N at the operation's next safe point, with how far it got on stderr\n"
        "     (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 SIGPIPE); a second Ctrl+C stops at once\n";
    return text;
}

} // namespace quillset::cli
