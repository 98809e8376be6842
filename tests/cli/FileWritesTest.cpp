// Every file the command line and the simulator tool write, through their own code: a backup (with
// its secrets, for its owner alone, or without), a logo picture, and the picture of the paper that
// --paper and quillset-sim --paper draw. Each is put on the disk before it replaces anything, and a
// write that fails (a disk full, a folder where the file should be) keeps the old file, leaves
// nothing beside it, prints no success and names the file and why. The other troubles a write
// meets (a folder nobody may write to, a symbolic link, a crash before the rename) are the
// writer's own: tests/link/FileWriteTest.cpp.
#include "cli/Commands.h"
#include "cli/Options.h"
#include "paper/PaperRoll.h"
#include "support/FileCalls.h"
#include "support/FileTrouble.h"
#include "support/NamedCase.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorStart.h"

#include <QImage>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using quillset::sim::Model;

constexpr std::string_view OldText = "the file as it was\n";
// Smaller than any of the files written, larger than the old one.
constexpr std::size_t SizeLimit = 64;

struct Told {
    bool succeeded = false;
    std::string text; // all the front end said
};

Told RunCli(const std::vector<std::string>& arguments) {
    std::string error;
    const std::optional<quillset::cli::Options> options = quillset::cli::ParseOptions(arguments, error);
    if (!options)
        return {false, error};
    std::ostringstream out;
    std::ostringstream err;
    const int status = quillset::cli::RunCommand(*options, out, err);
    return {status == quillset::cli::ExitOk, out.str() + err.str()};
}

// A front end that writes a file where it is told to, and what it said.
struct Writer {
    std::string name;
    std::string successText; // what it says when the file is written
    std::function<Told(const std::string& path, const fs::path& folder)> write;
    // What it reads, made before any trouble is.
    std::function<void(const fs::path& folder)> prepare = nullptr;
};

std::string Printer(const quillset::sim::PrinterSimulator& simulator) {
    return simulator.PortName();
}

std::vector<Writer> Writers() {
    const auto backup = [](std::vector<std::string> more) {
        return [more](const std::string& path, const fs::path&) {
            const auto simulator = quillset::test::StartSimulator(Model::KVD730);
            if (!simulator)
                return Told{false, "no pseudo-terminal"};
            std::vector<std::string> arguments{"--family", "3",     "--port", Printer(*simulator),
                                               "backup",   "--out", path};
            arguments.insert(arguments.end(), more.begin(), more.end());
            return RunCli(arguments);
        };
    };
    return {
        {"Backup", "Kept ", backup({})},
        {"BackupWithSecrets", "only you can read the file", backup({"--with-secrets"})},
        {"LogoPicture", " dots, ",
         [](const std::string& path, const fs::path& folder) {
             return RunCli(
                 {"logo-convert", (folder / "logo.png").string(), "--model", "rt37", "--out", path});
         },
         [](const fs::path& folder) {
             QImage picture(64, 16, QImage::Format_RGB32);
             picture.fill(qRgb(255, 255, 255));
             picture.save(QString::fromStdString((folder / "logo.png").string()), "PNG");
         }},
        {"PaperPicture", "",
         [](const std::string& path, const fs::path&) {
             std::string error;
             const bool saved = quillset::paper::SavePaper({}, Model::RT37, path, error);
             return Told{saved, error};
         }},
    };
}

std::string Holding(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return fs::is_directory(path, error) ? "a folder" : "no file";
    std::ifstream file(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    return text == OldText ? "the old text" : "new content";
}

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

enum class Trouble { None, DiskFull, FolderThere };

struct FileCase {
    std::string name;
    Writer writer;
    Trouble trouble;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class FileWrites : public testing::TestWithParam<FileCase> {};

TEST_P(FileWrites, AreOnTheDiskBeforeTheyReplaceAnythingAndAFailureKeepsTheOldFile) {
    const FileCase& c = GetParam();
    const quillset::test::ScratchFolder folder("cli-files");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path target = folder.Path() / "out" / "file";
    fs::create_directories(target.parent_path());
    if (c.trouble == Trouble::FolderThere)
        fs::create_directories(target);
    else
        std::ofstream(target, std::ios::binary) << OldText;
    const std::set<std::string> beside = Listing(target.parent_path());
    if (c.writer.prepare)
        c.writer.prepare(folder.Path());

    Told told;
    std::vector<quillset::test::FileCall> calls;
    {
        const quillset::test::FileCallRecord record;
        std::unique_ptr<quillset::test::FileSizeLimit> limit;
        if (c.trouble == Trouble::DiskFull) {
            // A full disk, to the writer: its write fails part-way, as with ENOSPC.
            limit = std::make_unique<quillset::test::FileSizeLimit>(SizeLimit);
            ASSERT_TRUE(limit->Set());
        }
        told = c.writer.write(target.string(), folder.Path());
        calls = record.Calls();
    }

    EXPECT_EQ(Listing(target.parent_path()), beside) << "a file was left beside it";
    if (c.trouble == Trouble::None) {
        EXPECT_TRUE(told.succeeded) << told.text;
        EXPECT_NE(told.text.find(c.writer.successText), std::string::npos) << told.text;
        EXPECT_EQ(Holding(target), "new content");
        EXPECT_EQ(quillset::test::NotDurablyReplaced(calls, target), "");
        return;
    }
    EXPECT_FALSE(told.succeeded) << "a file that could not be written was told as written\n" << told.text;
    EXPECT_NE(told.text.find("cannot write " + target.string() + ": " +
                             (c.trouble == Trouble::DiskFull ? "File too large" : "Is a directory")),
              std::string::npos)
        << told.text;
    if (!c.writer.successText.empty()) {
        EXPECT_EQ(told.text.find(c.writer.successText), std::string::npos) << told.text;
    }
    EXPECT_EQ(Holding(target), c.trouble == Trouble::DiskFull ? "the old text" : "a folder");
}

std::vector<FileCase> Cases() {
    std::vector<FileCase> cases;
    for (const Writer& writer : Writers()) {
        cases.push_back({writer.name + "Written", writer, Trouble::None});
        cases.push_back({writer.name + "OnAFullDisk", writer, Trouble::DiskFull});
        cases.push_back({writer.name + "WhereAFolderStands", writer, Trouble::FolderThere});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Writers, FileWrites, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FileCase>& row) { return row.param.name; });

} // namespace
