// --simulate: the demonstration printer of the model on a pseudo-terminal, for this run only; for
// the modem commands, --simulate modem: the simulated modem with a test server behind it.
#include "cli/StandIn.h"
#include "paper/PaperRoll.h"
#include "sim/EchoServer.h"
#include "sim/ModemSimulator.h"
#include "sim/PrinterSimulator.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace quillset::cli {

namespace {

std::string SimulatedModelKeys() {
    std::string keys;
    for (const sim::Model model : sim::AllModels())
        keys += (keys.empty() ? "" : ", ") + std::string(sim::ModelKey(model));
    return keys;
}

std::optional<PrinterTarget> StartSimulator(const Options& options,
                                            std::unique_ptr<sim::PrinterSimulator>& simulator,
                                            std::string& error) {
    const std::optional<sim::Model> model = sim::ModelFromName(options.simulate);
    if (!model) {
        error = "unknown model " + options.simulate + " (try " + SimulatedModelKeys() + ")";
        return std::nullopt;
    }
    sim::PrinterConfig config = sim::PrinterConfig::ForDemo(*model);
    if (options.noProbe)
        config.answersProbe = false;
    simulator = std::make_unique<sim::PrinterSimulator>(config);
    if (!simulator->Start()) {
        error = "the printer simulator could not get a pseudo-terminal";
        return std::nullopt;
    }
    return PrinterTarget{simulator->PortName(), options.family.value_or(sim::FamilyOf(*model))};
}

// --paper: the picture of what the command printed, once the printer has taken all of it.
int WritePaper(const Options& options, const sim::PrinterSimulator& simulator, int status) {
    std::string error;
    if (!paper::SavePaper(paper::SettledPaper(simulator), simulator.Config().model, options.paper, error)) {
        std::cerr << "quillset-cli: " << error << "\n";
        return status == ExitOk ? ExitFailed : status;
    }
    return status;
}

// The file the simulated FTP server hands out as /Test1.txt.
constexpr std::string_view DemoFileName = "Test1.txt";
constexpr std::string_view DemoFileText =
    "Quillset modem test file\nserved by the simulated modem's FTP server\n";

// The simulated modem: its sockets reach an echo server on this machine, whatever host the
// test names, and its FTP server hands out the one file of a folder that lasts as long as it.
class SimulatedModem {
public:
    ~SimulatedModem() {
        modem_.reset();
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }

    std::optional<ModemTarget> Start(std::string& error) {
        if (!server_.Ok()) {
            error = "the simulated modem's test server could not listen on 127.0.0.1";
            return std::nullopt;
        }
        if (!MakeFolder()) {
            error = "the simulated modem's FTP folder could not be made";
            return std::nullopt;
        }
        sim::ModemConfig config;
        config.ftpFolder = folder_;
        modem_ = std::make_unique<sim::ModemSimulator>(config);
        if (!modem_->Start()) {
            error = "the modem simulator could not get a pseudo-terminal";
            return std::nullopt;
        }
        return ModemTarget{modem_->PortName(), server_.Port()};
    }

private:
    bool MakeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillset-modem-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        folder_ = pattern;
        std::ofstream file(folder_ / DemoFileName, std::ios::binary);
        file << DemoFileText;
        return static_cast<bool>(file);
    }

    sim::EchoServer server_;
    std::filesystem::path folder_;
    std::unique_ptr<sim::ModemSimulator> modem_;
};

} // namespace

StandIn PrinterStandIn() {
    auto simulator = std::make_shared<std::unique_ptr<sim::PrinterSimulator>>();
    StandIn standIn;
    standIn.start = [simulator](const Options& options, std::string& error) {
        return StartSimulator(options, *simulator, error);
    };
    // Paper that cannot be drawn is told before the command runs, not after it printed.
    standIn.unready = [](const Options& options) -> std::optional<std::string> {
        const std::optional<std::string> problem =
            options.paper.empty() ? std::nullopt : paper::PaperProblem();
        return problem ? std::optional("cannot draw the paper: " + *problem) : std::nullopt;
    };
    standIn.finish = [simulator](const Options& options, int status) {
        if (!*simulator || options.paper.empty())
            return status;
        return WritePaper(options, **simulator, status);
    };
    auto modem = std::make_shared<SimulatedModem>();
    standIn.startModem = [modem](std::string& error) { return modem->Start(error); };
    return standIn;
}

} // namespace quillset::cli
