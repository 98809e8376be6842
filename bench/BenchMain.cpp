// quillset-bench: the printer exchanges against the floor their protocol prescribes, the command
// line as whole processes, and the logo conversion against ImageMagick, written as a Markdown page
// (scripts/bench puts it in docs/benchmarks.md).
#include "bench/Clone.h"
#include "bench/Exchanges.h"
#include "bench/Images.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

using namespace quillset;
using namespace quillset::bench;

// Get Information and the whole-process runs go through each model at both of these speeds.
constexpr std::array<std::uint32_t, 2> Speeds{115200, 9600};
constexpr std::array<std::uint32_t, 3> LogoSpeeds{115200, 9600, 1200};
// Width and height are 8-bit values and have to stay below 256. Their product is computed as int,
// so 72 x 227 gives 16344 without wrapping.
constexpr std::uint8_t LogoWidthBytes = 72; // 576 dots
constexpr std::uint8_t LogoRows = 227;      // 16344 bytes, what the logo memory holds at that width
constexpr int InfoRuns = 3;
constexpr int ConversionRuns = 5;
// The limit on wall time over floor for the information runs, in the window, bare and as
// processes, and for the logo: with a floor of 2000 ms, up to 2100 ms passes.
constexpr double FloorGoal = 1.05;
// An exchange has to stay below this figure; exactly 2.0 already misses the goal, whereas the time
// and memory limits may be reached.
constexpr double CpuGoalPercent = 2.0;
// A 100-megapixel photo, as a whole run of quillset-cli.
constexpr double LargeGoalMs = 1000;
constexpr double LargeGoalMb = 300;
// Cloning a profile to eight printers at once, against restoring it to one.
constexpr std::size_t ClonePrinters = 8;
constexpr double CloneGoal = 1.3;
constexpr int TrafficViewRuns = 3;
constexpr double TrafficViewGoal = 1.05;

// The verdicts of the goals, filled in as the rows are printed.
struct Goals {
    // The flags that start as true are mostly joined with each new result by "and", so one bad row
    // settles the verdict and no later row can restore it.
    bool withinFloor = true;
    bool processesWithinFloor = true;
    bool logoWithinWire = true;
    // Set once, from the best runs together, and so false until that measurement has been made.
    bool trafficView = false;
    bool cpu = true;
    bool faster = true;
    bool hundredMegapixels = true;
    bool clone = true;
};

// A floor of 0 gives 0 instead of a division by zero. As 0 would pass an upper limit, the goals
// test the done flags beside the ratio.
double Ratio(double wall, double floor) {
    return floor > 0 ? wall / floor : 0;
}

// The program's own share: the simulated printer's thread stands for the printer's processor.
double CpuPercent(const ExchangeResult& result) {
    // 30 ms of the program's processor time in an exchange of 2000 ms gives 1.5.
    return result.wallMs > 0 ? 100.0 * result.ToolCpuMs() / result.wallMs : 0;
}

// Serves the done columns as well as the goals; the asterisks make a failure bold in the Markdown
// page.
const char* Mark(bool met) {
    return met ? "yes" : "**no**";
}

std::string ModelName(sim::Model model) {
    std::string name = sim::PrinterConfig::ForModel(model).name;
    // Cuts the blanks at the end: in "AB  " the last other character is at 1, so the erasing
    // starts at 2. For a name of blanks alone the search returns npos, which plus one is 0, and
    // the whole name goes.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// One row: the window's exchange against its schedule and the floor recorded from the driver's
// hooks, then the driver alone as quillset-cli info runs it.
void PrintInfoRow(sim::Model model, std::uint32_t bps, Goals& goals) {
    // Progress goes to standard error, so that standard output holds nothing but the page.
    std::fprintf(stderr, "Get Information %s at %u\n", ModelName(model).c_str(), bps);
    const ExchangeResult window = RunGetInformation(model, bps);
    // A separate exchange with its own schedule, so its ratio is taken against its own floor and
    // not the window's.
    const ExchangeResult bare = RunInfoWithoutWindow(model, bps);
    const Schedule& schedule = window.schedule;
    const double ratio = Ratio(window.wallMs, schedule.FloorMs());
    const double bareRatio = Ratio(bare.wallMs, bare.schedule.FloorMs());
    // Both runs have to finish and keep to the limit: 1.02 in the window and 1.06 without it fails
    // the goal for the whole table.
    goals.withinFloor =
        goals.withinFloor && window.done && bare.done && ratio <= FloorGoal && bareRatio <= FloorGoal;
    goals.cpu = goals.cpu && CpuPercent(window) < CpuGoalPercent && CpuPercent(bare) < CpuGoalPercent;
    // The first thirteen columns of the row, with no line break; the next printf adds the five of
    // the bare run and ends the line. The order has to match the header in PrintGetInformation.
    std::printf("| %s | %u | %.0f | %.0f | %.0f | %.1f | %.3f | %.0f | %.0f | %.0f | %.3f | %.2f | %s ",
                ModelName(model).c_str(), bps, window.wallMs, schedule.FloorMs(), schedule.WaitMs(),
                schedule.WireMs(), ratio, schedule.LetterMs(), schedule.LetterMs() - schedule.FloorMs(),
                window.floor.floorMs, Ratio(window.wallMs, window.floor.floorMs), CpuPercent(window),
                Mark(window.done));
    std::printf("| %.0f | %.0f | %.3f | %.2f | %s |\n", bare.wallMs, bare.schedule.FloorMs(), bareRatio,
                CpuPercent(bare), Mark(bare.done));
    // Redirected output is buffered in blocks. The flush puts each finished row into the page
    // before the next slow exchange, and keeps it should a later one end the program.
    std::fflush(stdout);
}

// Prints the header, to which PrintInfoRow then adds one row for each model and speed. Nothing
// else may be printed to standard output in between, or the Markdown table would break.
void PrintGetInformation(Goals& goals) {
    std::printf(
        "## Get Information\n\n"
        "| model | bit/s | wall ms | schedule floor ms | of it waits ms | of it wire ms | wall / floor "
        "| as first built ms | fast connect saves ms | recorded floor ms | wall / recorded "
        "| program CPU %% | done | without window: wall ms | floor ms | wall / floor "
        "| program CPU %% | done |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---|\n");
    for (const sim::Model model : sim::AllModels())
        for (const std::uint32_t bps : Speeds)
            PrintInfoRow(model, bps, goals);
}

void PrintInfoProcesses(Goals& goals) {
    std::printf("\n## quillset-cli info, whole processes (best of %d runs, largest peak)\n\n"
                "| model | bit/s | wall ms | schedule floor ms | wall / floor | peak MB | done |\n"
                "|---|---:|---:|---:|---:|---:|---|\n",
                InfoRuns);
    for (const sim::Model model : sim::AllModels())
        for (const std::uint32_t bps : Speeds) {
            std::fprintf(stderr, "quillset-cli info %s at %u\n", ModelName(model).c_str(), bps);
            // One call makes all InfoRuns runs and returns a single result, so the row and the
            // goal rest on the best time, not on an average.
            const InfoProcessResult result = RunInfoProcess(model, bps, InfoRuns);
            const double ratio = Ratio(result.run.wallMs, result.schedule.FloorMs());
            // No processor share is judged here; goals.cpu takes only the exchanges run in this
            // process.
            goals.processesWithinFloor = goals.processesWithinFloor && result.run.done && ratio <= FloorGoal;
            std::printf("| %s | %u | %.0f | %.0f | %.3f | %.1f | %s |\n", ModelName(model).c_str(), bps,
                        result.run.wallMs, result.schedule.FloorMs(), ratio, result.run.peakMb,
                        Mark(result.run.done));
            std::fflush(stdout);
        }
}

// Stores the same logo at each of the three speeds, so the rows differ only in how long the line
// takes. The time is judged per row: a good result at 1200 does not make up for a slow one at
// 115200.
void PrintLogoUploads(Goals& goals) {
    std::printf("\n## The 16 KB logo stored on a KVD-730\n\n"
                "| logo | bytes | bit/s | wall ms | framed bytes | wire ms | wall / wire | recorded floor ms "
                "| program CPU %% | stored |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    for (const std::uint32_t bps : LogoSpeeds) {
        std::fprintf(stderr, "Logo %u x %u at %u\n", LogoWidthBytes, LogoRows, bps);
        const ExchangeResult result = RunLogoUpload(LogoWidthBytes, LogoRows, bps);
        const double ratio = Ratio(result.wallMs, result.schedule.FloorMs());
        goals.logoWithinWire = goals.logoWithinWire && result.done && ratio <= FloorGoal;
        // The same flag that PrintInfoRow narrows, so a single logo upload over the limit fails
        // the goal for the information exchanges too.
        goals.cpu = goals.cpu && CpuPercent(result) < CpuGoalPercent;
        std::printf("| %u x %u | %u | %u | %.0f | %zu | %.0f | %.3f | %.0f | %.2f | %s |\n", LogoWidthBytes,
                    LogoRows, LogoWidthBytes * LogoRows, bps, result.wallMs, result.schedule.bytes,
                    result.schedule.WireMs(), ratio, result.floor.floorMs, CpuPercent(result),
                    Mark(result.done));
        std::fflush(stdout);
    }
}

// Best of a few runs each way, taken in turn, so that the machine's load weighs on both alike.
void PrintLogoWithTrafficView(Goals& goals) {
    constexpr std::uint32_t bps = 115200;
    double withoutMs = 0;
    double withMs = 0;
    int rowsShown = 0;
    bool done = true;
    for (int run = 0; run < TrafficViewRuns; ++run) {
        std::fprintf(stderr, "Logo with and without the traffic view, run %d\n", run + 1);
        const TrafficViewResult without = RunLogoUploadInWindow(LogoWidthBytes, LogoRows, bps, false);
        const TrafficViewResult with = RunLogoUploadInWindow(LogoWidthBytes, LogoRows, bps, true);
        // An open view that showed no rows would have cost nothing and proved nothing, so at least
        // one row is required in each run.
        done = done && without.upload.done && with.upload.done && with.rowsShown > 0;
        // The first run sets the value, since the starting 0 would win every comparison. Runs of
        // 2100, 2050 and 2080 ms leave 2050.
        withoutMs = run == 0 ? without.upload.wallMs : std::min(withoutMs, without.upload.wallMs);
        withMs = run == 0 ? with.upload.wallMs : std::min(withMs, with.upload.wallMs);
        // Holds the count of the last run, not of the fastest.
        rowsShown = with.rowsShown;
    }
    const double ratio = Ratio(withMs, withoutMs);
    // The two minima may come from different runs. With 2000 ms closed, the open view may take up
    // to 2100 ms.
    goals.trafficView = done && ratio <= TrafficViewGoal;
    // The closed view is its own measure, hence the fixed 1.000. Both rows carry the same mark,
    // which speaks for all runs of both kinds.
    std::printf("\n## The 16 KB logo with the decoded-traffic view open\n\n"
                "The same upload at %u bit/s with the window's wait hook (events handled while the port "
                "waits), the Traffic window shown and following, against the same without it; best of "
                "%d runs each, taken in turn.\n\n"
                "| view | wall ms | rows shown | of without | stored |\n|---|---:|---:|---:|---|\n"
                "| closed | %.0f | | 1.000 | %s |\n| open | %.0f | %d | %.3f | %s |\n",
                bps, TrafficViewRuns, withoutMs, Mark(done), withMs, rowsShown, ratio, Mark(done));
    std::fflush(stdout);
}

void PrintConversions(Goals& goals) {
    const QString version = ImageMagickVersion();
    std::printf("\n## Logo conversion, whole programs (best of %d runs, largest peak)\n\n"
                "ImageMagick: %s\n\n"
                "| picture | quillset-cli ms | peak MB | convert ms | peak MB | convert / ours ms "
                "| convert / ours MB | done |\n|---|---:|---:|---:|---:|---:|---:|---|\n",
                ConversionRuns, version.isEmpty() ? "not installed" : qPrintable(version));
    // Holds the files of the conversions and is deleted with its contents when the function
    // returns, so it has to outlive the loop.
    const QTemporaryDir folder;
    struct Picture {
        int width;
        int height;
        const char* format;
    };
    for (const Picture& picture :
         {Picture{640, 480, "png"}, Picture{4000, 3000, "jpg"}, Picture{8000, 8000, "jpg"},
          Picture{8000, 8000, "png"}, Picture{10000, 10000, "jpg"}, Picture{10000, 10000, "png"}}) {
        std::fprintf(stderr, "Conversion %d x %d %s\n", picture.width, picture.height, picture.format);
        const ProgramsResult result =
            RunPrograms(folder.path(), picture.width, picture.height, picture.format, ConversionRuns);
        // The result for convert may be absent, so it is tested before it is read; the lines below
        // rely on magickDone for the same reason.
        const bool magickDone = result.magick && result.magick->done;
        // Without a finished convert there is nothing to be faster than, and the goal counts as
        // missed. A tie misses it as well.
        goals.faster =
            goals.faster && result.done && magickDone && result.magick->wallMs > result.ours.wallMs;
        // Only the two pictures of 10000 x 10000 reach this; 8000 x 8000 is 64 million. The
        // product is an int, which holds 100 million but overflows a little above 2.1 billion.
        if (picture.width * picture.height >= 100'000'000)
            goals.hundredMegapixels = goals.hundredMegapixels && result.done &&
                                      result.ours.wallMs <= LargeGoalMs && result.ours.peakMb <= LargeGoalMb;
        std::printf("| %s | %.0f | %.1f ", qPrintable(result.picture), result.ours.wallMs,
                    result.ours.peakMb);
        // The row is printed in three parts. The middle one fills four columns either way, so the
        // table keeps its shape without convert. A ratio above 1 means that convert took more time
        // or memory.
        if (magickDone)
            std::printf("| %.0f | %.1f | %.1f | %.1f ", result.magick->wallMs, result.magick->peakMb,
                        result.magick->wallMs / result.ours.wallMs,
                        result.magick->peakMb / result.ours.peakMb);
        else
            std::printf("| - | - | - | - ");
        std::printf("| %s |\n", Mark(result.done));
        std::fflush(stdout);
    }
}

// Joins the waits with commas. The older time follows in brackets only where it differs: a wait
// "open" of 100 ms that once took 500 reads "open 100 (500)", and one unchanged reads "open 100".
std::string WaitsText(const Schedule& schedule) {
    std::string text;
    for (const ScheduledWait& wait : schedule.waits) {
        if (!text.empty())
            text += ", ";
        // snprintf cuts an item to 159 characters and its null, so a longer description is
        // shortened and does not overrun.
        char item[160];
        if (wait.letterMs != wait.ms)
            std::snprintf(item, sizeof item, "%s %.0f (%.0f)", wait.what.c_str(), wait.ms, wait.letterMs);
        else
            std::snprintf(item, sizeof item, "%s %.0f", wait.what.c_str(), wait.ms);
        text += item;
    }
    return text;
}

// Runs no exchange: the figures are worked out from each model's configuration, so this part is
// quick and has no goal to meet.
void PrintSchedules() {
    constexpr std::uint32_t bps = 115200;
    std::printf("\n## The schedules at %u bit/s\n\n"
                "The waits of Get Information one after the other, in ms, and in brackets what the step took "
                "as first built; then the bytes on the wire outside them.\n\n"
                "| model | waits | bytes |\n|---|---|---:|\n",
                bps);
    for (const sim::Model model : sim::AllModels()) {
        sim::PrinterConfig config = sim::PrinterConfig::ForModel(model);
        // config is a local copy. Its speed is set to the one also passed to InformationSchedule,
        // so that both describe the same line.
        config.speed = bps;
        const Schedule schedule = InformationSchedule(config, InformationRun::Window, bps);
        std::printf("| %s | %s | %zu |\n", ModelName(model).c_str(), WaitsText(schedule).c_str(),
                    schedule.bytes);
    }
}

void PrintClone(Goals& goals) {
    std::fprintf(stderr, "Clone to %zu printers\n", ClonePrinters);
    const CloneResult result = RunClone(ClonePrinters);
    // How much longer many printers take than one: 10000 ms for one and 12500 for eight gives 1.25
    // and meets the goal, 13500 gives 1.35 and misses it. If one printer took no time, the ratio
    // is 0 and result.done decides.
    const double ratio = result.oneMs > 0 ? result.manyMs / result.oneMs : 0;
    goals.clone = result.done && ratio <= CloneGoal;
    std::printf("\n## Restore and clone\n\n"
                "quillset-cli restore of a KVD-730 profile with two settings changed, read back, with the "
                "real flash pauses.\n\n"
                "| printers | wall ms | of one | done |\n|---:|---:|---:|---|\n"
                "| 1 | %.0f | 1.00 | %s |\n| %zu | %.0f | %.2f | %s |\n",
                result.oneMs, Mark(result.done), ClonePrinters, result.manyMs, ratio, Mark(result.done));
    std::fflush(stdout);
}

// Reads the verdicts and measures nothing, so it has to come after every function that takes
// goals. The limits are printed from the constants the tests use; the arguments follow the rows,
// each limit before its mark, and a new row needs its arguments at the same place.
void PrintGoals(const Goals& goals) {
    std::printf(
        "\n## Goals\n\n"
        "| goal | met |\n|---|---|\n"
        "| Get Information, in the window and without it, within %.2f x its schedule floor | %s |\n"
        "| quillset-cli info as a whole process within %.2f x its schedule floor | %s |\n"
        "| the 16 KB logo at every speed within %.2f x its wire time | %s |\n"
        "| the program's CPU below %.0f %% of wall time during every exchange | %s |\n"
        "| quillset-cli logo-convert faster than convert on every picture, as whole processes | %s |\n"
        "| quillset-cli converts a 100-megapixel JPEG and PNG within %.0f ms and %.0f MB | %s |\n"
        "| a clone to %zu printers within %.1f x a restore to one | %s |\n"
        "| the 16 KB logo with the traffic view open within %.2f x its time without | %s |\n",
        FloorGoal, Mark(goals.withinFloor), FloorGoal, Mark(goals.processesWithinFloor), FloorGoal,
        Mark(goals.logoWithinWire), CpuGoalPercent, Mark(goals.cpu), Mark(goals.faster), LargeGoalMs,
        LargeGoalMb, Mark(goals.hundredMegapixels), ClonePrinters, CloneGoal, Mark(goals.clone),
        TrafficViewGoal, Mark(goals.trafficView));
}

} // namespace

// The application object comes first, as Qt needs it before any widget is made, and the runs in
// the window make some. The exit code is 0 even when goals are missed; the verdicts stand only in
// the page.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The one argument names the convert program, where another one comes first on the PATH.
    if (argc > 1)
        UseConvert(QString::fromLocal8Bit(argv[1]));
    // One object passes through all the measurements and gathers their verdicts. The calls stand
    // in the order of the page's sections, and PrintGoals has to be the last.
    Goals goals;
    PrintGetInformation(goals);
    PrintInfoProcesses(goals);
    PrintLogoUploads(goals);
    PrintLogoWithTrafficView(goals);
    PrintConversions(goals);
    PrintClone(goals);
    PrintSchedules();
    PrintGoals(goals);
    return 0;
}
