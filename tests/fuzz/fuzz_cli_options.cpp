// The command line as quillset-cli takes it: ParseOptions, then the command with its arguments as
// RunCommand runs it, so every command's argument check and the offline logo-convert read the
// fuzzer's words. A command whose arguments pass connects, as --simulate or --port asks, to a
// scripted printer on the in-process line (InProcessLine.h) that answers the handshake and then
// takes in whatever comes without a word, so the handlers run to their outcome as well; any other
// port does not exist for the in-process serial device. The printer is switched off a minute
// after the command starts, so that a wait for a card without a limit ends as well.
//
// The input is the argument list, the words separated by NUL bytes. Files are the files of a
// folder of the target's own, the current folder while a command runs: every '/' of a word
// becomes '_', so no path leads out of it. The folder holds a logo file and a picture for the
// logo commands, and whatever a command writes there goes after each input.
#include "FuzzInput.h"
#include "InProcessLine.h"
#include "ScratchFolder.h"
#include "ScriptedPeer.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "link/SerialDevice.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quillset::fuzz::PeerModel;

constexpr std::size_t MaxWords = 16;
constexpr quillset::Millis PrinterOnMs = 60'000;

// A raw logo file (2 bytes per row, 3 rows) and a picture of 8 x 4 dots.
constexpr std::array<std::uint8_t, 8> LogoFile{0x02, 0x03, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
constexpr std::string_view Picture =
    "P1\n8 4\n1 0 1 0 1 0 1 0\n0 1 0 1 0 1 0 1\n1 1 1 1 0 0 0 0\n0 0 0 0 1 1 1 1\n";
constexpr std::array<std::string_view, 2> KeptFiles{"logo.bin", "logo.pbm"};

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        std::abort();
}

// The target's folder, with the files the logo commands read.
class Folder {
public:
    Folder() {
        WriteFile(Path() / KeptFiles[0], {reinterpret_cast<const char*>(LogoFile.data()), LogoFile.size()});
        WriteFile(Path() / KeptFiles[1], Picture);
    }

    const fs::path& Path() const { return scratch_.Path(); }

    // Removes what a command wrote.
    void Tidy() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(Path())) {
            const std::string name = entry.path().filename().string();
            if (std::find(KeptFiles.begin(), KeptFiles.end(), name) == KeptFiles.end())
                fs::remove_all(entry.path());
        }
    }

private:
    quillset::fuzz::ScratchFolder scratch_{"cli"};
};

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    while (words.size() < MaxWords) {
        const std::size_t end = std::min(text.find('\0'), text.size());
        std::string word(text.substr(0, end));
        std::replace(word.begin(), word.end(), '/', '_');
        words.push_back(std::move(word));
        if (end == text.size())
            break;
        text.remove_prefix(end + 1);
    }
    return words;
}

// What a parse that succeeded must hold.
void CheckParsed(const quillset::cli::Options& options) {
    const bool familyFits = !options.family || (*options.family >= 0 && *options.family <= 3);
    if (!familyFits || options.speed == 0 || (options.command.empty() && !options.help && !options.version))
        std::abort();
}

PeerModel ModelOf(int family) {
    switch (static_cast<quillset::Family>(family)) {
    case quillset::Family::RT37:
        return PeerModel::RT37Probed;
    case quillset::Family::KVD:
        return PeerModel::KvdLink;
    default:
        return PeerModel::Plain;
    }
}

// The folder is the current one only while the command runs: the fuzzer's own paths may be
// relative to the folder it was started in.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path previous_;
};

int Run(const quillset::cli::Options& options, const Folder& folder) {
    quillset::fuzz::InProcessLine& line = quillset::fuzz::TheInProcessLine();
    line.Clear();
    line.HangUpAt(quillset::NowMs() + PrinterOnMs);
    const int family = options.family.value_or(quillset::FamilyNumber(quillset::Family::KVD));
    quillset::fuzz::ScriptedPeer peer(line, ModelOf(family));
    std::ostringstream out;
    std::ostringstream err;
    const InFolder inFolder(folder.Path());
    return quillset::cli::RunCommand(options, out, err,
                                     [&line, family](const quillset::cli::Options&, std::string&) {
                                         return quillset::cli::PrinterTarget{line.Path(), family};
                                     });
}

// A secret read from standard input ("--password-file -") must not wait on the terminal the
// fuzzer was started from.
bool NoStandardInput() {
    return std::freopen("/dev/null", "r", stdin) != nullptr;
}

// Every port of the run must be the in-process device's: a system device linked in by mistake
// would leave the scripted printer unreached and let a modem command wait on a real port.
bool InProcessDeviceLinked() {
    quillset::SerialDevice device;
    if (!device.Open(quillset::fuzz::TheInProcessLine().Path(), 115200, {}))
        std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool noInput = NoStandardInput();
    static const bool inProcess = InProcessDeviceLinked();
    static const Folder folder;
    std::string error;
    const std::optional<quillset::cli::Options> options =
        quillset::cli::ParseOptions(Words(AsText(data, size)), error);
    if (!options) {
        if (error.empty())
            std::abort();
        return 0;
    }
    CheckParsed(*options);
    (void)noInput;
    (void)inProcess;
    if (options->help || options->version)
        return 0;
    const int status = Run(*options, folder);
    if (status < quillset::cli::ExitOk || status > quillset::cli::ExitNothingThere)
        std::abort();
    folder.Tidy();
    return 0;
}
