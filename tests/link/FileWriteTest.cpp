// The whole-file writer that every file of the programs goes through (profiles and backups, the
// paper and logo pictures, the traffic saves, the screenshots) against what a real disk does to a
// write: a folder nobody may write to, a disk that fills, a limit on a file's size, a folder or a
// symbolic link where the file should be, a stray of an earlier crash, and a crash between the
// write and the rename. The old file survives whatever fails, the error says what happened and
// where, and a write that succeeds was put on the disk before it replaced anything.
#include "link/FileAccess.h"
#include "support/FileCalls.h"
#include "support/FileTrouble.h"
#include "support/NamedCase.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using quillset::test::FileCallRecord;
using quillset::test::FileSizeLimit;
using quillset::test::NotDurablyReplaced;
using quillset::test::ScratchFolder;
using quillset::test::SmallDisk;
using quillset::test::UnwritableFolder;

constexpr std::string_view OldText = "the settings as they were\n";
// Larger than what the full disk and the size limit leave, so that the write fails part-way.
const std::string NewText = [] {
    std::string text;
    while (text.size() < 64 * 1024)
        text += "{\"switch1\": true, \"country\": \"Korea\"}\n";
    return text;
}();
constexpr std::size_t RoomLeft = 16 * 1024;

// What a file holds, told short: "the new text", "the old text", "no file" or its size.
std::string Holding(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return "no file";
    std::ifstream file(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    if (text == NewText)
        return "the new text";
    if (text == OldText)
        return "the old text";
    return std::to_string(text.size()) + " other bytes";
}

void Put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// What a case lays out before the write: the path given to the writer, and the file that must
// hold the new text afterwards, or still hold what it held.
struct Scene {
    fs::path target;
    fs::path holder;
    std::string skip;
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<UnwritableFolder> locked;
    std::unique_ptr<FileSizeLimit> limit;
};

struct WriteCase {
    std::string name;
    std::function<void(Scene&, const fs::path& folder)> layOut;
    // Empty: the write succeeds. Otherwise it fails, and its error holds one of these after the
    // path; the reason is the system's own.
    std::vector<std::string> reasons;
    std::function<void(const Scene&)> alsoCheck = nullptr;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class WholeFileWrite : public testing::TestWithParam<WriteCase> {
protected:
    ScratchFolder folder_{"file-write"};
};

TEST_P(WholeFileWrite, ReplacesTheFileWholeOrLeavesItAsItWasAndSaysWhy) {
    const WriteCase& c = GetParam();
    ASSERT_FALSE(folder_.Path().empty());
    Scene scene;
    c.layOut(scene, folder_.Path());
    if (!scene.skip.empty())
        GTEST_SKIP() << scene.skip;
    const std::string before = Holding(scene.holder);
    const std::set<std::string> beside = Listing(scene.holder.parent_path());

    std::string error;
    bool written = false;
    std::vector<quillset::test::FileCall> calls;
    {
        const FileCallRecord record;
        written = quillset::WriteFileWhole(scene.target.string(), NewText, false, error);
        calls = record.Calls();
    }
    scene.limit.reset();

    if (c.reasons.empty()) {
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(Holding(scene.holder), "the new text");
        EXPECT_EQ(NotDurablyReplaced(calls, scene.holder), "");
    } else {
        ASSERT_FALSE(written) << "a write that failed was told as done";
        EXPECT_EQ(Holding(scene.holder), before) << "the old file did not survive";
        EXPECT_NE(error.find("cannot write " + scene.target.string() + ": "), std::string::npos) << error;
        EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(), [&](const std::string& reason) {
            return error.find(reason) != std::string::npos;
        })) << error;
    }
    std::set<std::string> expected = beside;
    if (written)
        expected.insert(scene.holder.filename().string());
    EXPECT_EQ(Listing(scene.holder.parent_path()), expected) << "a file was left beside it";
    if (c.alsoCheck)
        c.alsoCheck(scene);
}

void OldFileAt(Scene& scene, const fs::path& path) {
    Put(path, OldText);
    scene.target = scene.holder = path;
}

void ExpectLinkKept(const Scene& scene, const fs::path& pointsTo) {
    std::error_code error;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scene.target, error))) << "the link was replaced";
    EXPECT_EQ(fs::read_symlink(scene.target, error), pointsTo);
}

std::vector<WriteCase> Cases() {
    return {
        {"NewFile", [](Scene& s, const fs::path& folder) { s.target = s.holder = folder / "new.json"; }, {}},
        {"OverTheOldFile", [](Scene& s, const fs::path& folder) { OldFileAt(s, folder / "p.json"); }, {}},
        {"InAFolderNobodyMayWriteTo",
         [](Scene& s, const fs::path& folder) {
             s.locked = std::make_unique<UnwritableFolder>(folder / "locked");
             if (!s.locked->Usable()) {
                 s.skip = s.locked->Why();
                 return;
             }
             OldFileAt(s, folder / "locked" / "p.json");
             if (!s.locked->MakeUnwritable())
                 s.skip = "the folder could not be made read-only";
         },
         {"Read-only file system", "Permission denied"}},
        {"OnAFullDisk",
         [](Scene& s, const fs::path& folder) {
             s.disk = std::make_unique<SmallDisk>(folder / "disk", 256 * 1024);
             if (!s.disk->Mounted()) {
                 s.skip = s.disk->Why();
                 return;
             }
             OldFileAt(s, folder / "disk" / "p.json");
             if (!s.disk->FillLeaving(RoomLeft))
                 s.skip = "the small disk could not be filled";
         },
         {"No space left on device"}},
        {"PastTheFileSizeLimit",
         [](Scene& s, const fs::path& folder) {
             OldFileAt(s, folder / "p.json");
             s.limit = std::make_unique<FileSizeLimit>(RoomLeft);
             if (!s.limit->Set())
                 s.skip = "no file size limit can be set";
         },
         {"File too large"}},
        {"WhereAFolderStands",
         [](Scene& s, const fs::path& folder) {
             Put(folder / "p.json" / "inside", OldText);
             s.target = folder / "p.json";
             s.holder = folder / "p.json" / "inside";
         },
         {"Is a directory"}},
        // The link is the operator's own way of saying where the file lives: the file it names
        // gets the new content, written beside it and renamed over it, and the link stays.
        {"ThroughASymbolicLink",
         [](Scene& s, const fs::path& folder) {
             Put(folder / "kept" / "p.json", OldText);
             fs::create_symlink("kept/p.json", folder / "p.json");
             s.target = folder / "p.json";
             s.holder = folder / "kept" / "p.json";
         },
         {},
         [](const Scene& s) { ExpectLinkKept(s, "kept/p.json"); }},
        {"ThroughALinkToALinkToAFileNotYetThere",
         [](Scene& s, const fs::path& folder) {
             fs::create_directories(folder / "kept");
             fs::create_symlink(folder / "kept" / "p.json", folder / "second");
             fs::create_symlink("second", folder / "p.json");
             s.target = folder / "p.json";
             s.holder = folder / "kept" / "p.json";
         },
         {},
         [](const Scene& s) { ExpectLinkKept(s, "second"); }},
        // Anybody may put a link in /tmp: one there that somebody else made is not followed, as
        // the kernel follows none on open (fs.protected_symlinks), lest it turn the write onto
        // a file of the operator's that the link's owner chose.
        {"ThroughALinkAnotherUserPutInAFolderOpenToAll",
         [](Scene& s, const fs::path& folder) {
             if (::geteuid() != 0) {
                 s.skip = "a link of another user's can only be made by root";
                 return;
             }
             Put(folder / "victim.json", OldText);
             fs::create_directories(folder / "shared");
             ::chmod((folder / "shared").c_str(), 01777);
             fs::create_symlink(folder / "victim.json", folder / "shared" / "p.json");
             constexpr uid_t Nobody = 65534;
             if (::lchown((folder / "shared" / "p.json").c_str(), Nobody, Nobody) != 0)
                 s.skip = "the link could not be given to another user";
             s.target = folder / "shared" / "p.json";
             s.holder = folder / "victim.json";
         },
         {"a symbolic link that another user put in a folder open to all"}},
        // A crash of an earlier run left its file beside the target, under the name this process
        // would choose: the write is not stopped by it, and leaves it alone.
        {"BesideTheStrayOfAnEarlierCrash",
         [](Scene& s, const fs::path& folder) {
             OldFileAt(s, folder / "p.json");
             Put(folder / ("p.json.part" + std::to_string(::getpid())), "half a file");
         },
         {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeFileWrite, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<WriteCase>& row) { return row.param.name; });

// A process that dies between writing the new content and renaming it (killed, out of memory, a
// power cut) leaves the old file as it was; what it wrote beside it stops no later write.
TEST(WholeFileWriteCrash, BetweenTheWriteAndTheRenameLeavesTheOldFile) {
    const ScratchFolder folder("file-crash");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path target = folder.Path() / "p.json";
    Put(target, OldText);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        quillset::test::KillAtRename();
        std::string error;
        quillset::WriteFileWhole(target.string(), NewText, false, error);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child was not killed at the rename";
    EXPECT_EQ(Holding(target), "the old text");
    std::size_t strays = 0;
    for (const std::string& name : Listing(folder.Path()))
        if (name != "p.json") {
            ++strays;
            EXPECT_EQ(Holding(folder.Path() / name), "the new text") << "the new content was not all written";
        }
    EXPECT_EQ(strays, 1u);

    std::string error;
    EXPECT_TRUE(quillset::WriteFileWhole(target.string(), NewText, false, error)) << error;
    EXPECT_EQ(Holding(target), "the new text");
}

} // namespace
