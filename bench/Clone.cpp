/*
 * Times a profile restore made through the command-line code inside this process, first to one
 * simulated printer and then to many. The profile is backed up from a simulator, changed and
 * written to a temporary folder, and each restore names its printers by repeated --port arguments.
 * The simulators and the folder must outlive the commands, which get only port names and a path.
 * Both timed runs share one success flag.
 */
#include "bench/Clone.h"

#include "cli/Commands.h"
#include "cli/Options.h"
#include "link/Clock.h"
#include "profile/SettingsProfile.h"
#include "sim/PrinterSimulator.h"

#include <QTemporaryDir>
#include <memory>
#include <sstream>
#include <vector>

namespace quillset::bench {

namespace {

// Both streams are dropped, so a caller learns the outcome from the exit code alone; arguments
// that do not parse give ExitUsage without running a command.
int Cli(std::vector<std::string> arguments) {
    std::string error;
    const std::optional<cli::Options> options = cli::ParseOptions(arguments, error);
    if (!options)
        return cli::ExitUsage;
    std::ostringstream out;
    std::ostringstream err;
    return cli::RunCommand(*options, out, err);
}

std::vector<std::string> Restore(const std::vector<std::unique_ptr<sim::PrinterSimulator>>& printers,
                                 std::size_t count, const std::string& profile) {
    std::vector<std::string> arguments{"--family", "3"};
    for (std::size_t i = 0; i < count; ++i)
        arguments.insert(arguments.end(), {"--port", printers[i]->PortName()});
    arguments.insert(arguments.end(), {"restore", profile});
    return arguments;
}

// A profile of the model's factory settings with the country and a switch changed, as an
// operator prepares one for a fleet.
std::string ChangedProfile(const sim::PrinterSimulator& printer, const QTemporaryDir& folder) {
    const std::string path = folder.filePath(QStringLiteral("fleet.json")).toStdString();
    if (Cli({"--family", "3", "--port", printer.PortName(), "backup", "--out", path}) != cli::ExitOk)
        return {};
    std::string error;
    std::optional<SettingsProfile> profile = ReadProfileFile(path, error);
    if (!profile)
        return {};
    profile->settings["country"] = std::string("Korea");
    profile->settings["switch3"] = true;
    return WriteProfileFile(path, *profile, error) ? path : std::string();
}

// done can only go from true to false here. Cli stands before && so that the restore runs and is
// timed even after an earlier one failed.
double TimedMs(const std::vector<std::string>& arguments, bool& done) {
    const Millis start = NowMs();
    done = Cli(arguments) == cli::ExitOk && done;
    return static_cast<double>(NowMs() - start);
}

} // namespace

CloneResult RunClone(std::size_t count) {
    CloneResult result;
    QTemporaryDir folder;
    std::vector<std::unique_ptr<sim::PrinterSimulator>> printers;
    // One printer more than count: with a count of 4, printers 0 to 4 start and printer 4 gives
    // the profile.
    for (std::size_t i = 0; i <= count; ++i) {
        printers.push_back(std::make_unique<sim::PrinterSimulator>(sim::Model::KVD730));
        if (!printers.back()->Start())
            return result;
    }
    // The last printer only gives the profile; the others all start from the factory's settings.
    const std::string profile = ChangedProfile(*printers.back(), folder);
    if (profile.empty())
        return result;
    result.done = true;
    result.oneMs = TimedMs(Restore(printers, 1, profile), result.done);
    // The first printer holds the profile now; the clone goes to printers that do not.
    std::vector<std::unique_ptr<sim::PrinterSimulator>> fresh;
    for (std::size_t i = 0; i < count; ++i) {
        fresh.push_back(std::make_unique<sim::PrinterSimulator>(sim::Model::KVD730));
        // By now done is true and oneMs is set, so an empty result is returned to report the
        // failure.
        if (!fresh.back()->Start())
            return {};
    }
    result.manyMs = TimedMs(Restore(fresh, count, profile), result.done);
    return result;
}

} // namespace quillset::bench
