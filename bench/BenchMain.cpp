// quillset-bench: the printer exchanges against the floor their protocol prescribes, as whole
// quillset-cli processes and in the window against a simulated printer in a process of its own,
// and the logo conversion against ImageMagick, written as a Markdown page (scripts/bench puts it
// in docs/benchmarks.md).
//   quillset-bench [--only SECTION,...] [CONVERT]
// SECTION: identify, info, window, logo, traffic, conversion, clone, table; CONVERT: the convert
// program to measure against, where another one comes first on the PATH.
#include "bench/Clone.h"
#include "bench/Exchanges.h"
#include "bench/Images.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>

namespace {

using namespace quillset;
using namespace quillset::bench;

// Every model runs at each of these speeds, in the command line tables and in the window table, so
// those have four rows per model. The logo upload has a shorter list of its own.
constexpr std::array<std::uint32_t, 4> Speeds{115200, 9600, 2400, 1200};
constexpr std::array<std::uint32_t, 3> LogoSpeeds{115200, 9600, 1200};
constexpr std::uint8_t LogoWidthBytes = 72; // 576 dots
// One row more would need 72 x 228 = 16416 bytes, past the 16384 of 16 KB. Width and rows are held
// in a byte because the raw logo file stores each of them in one.
constexpr std::uint8_t LogoRows = 227;      // 16344 bytes, what the logo memory holds at that width
// Runs behind each median. An odd count leaves one run in the middle.
constexpr int CommandLineRuns = 5;
constexpr int WindowRuns = 3;
constexpr int ConversionRuns = 5;
// A factor on the floor, met when the ratio is at or below it: a floor of 2000 ms allows a median
// of 2060 ms.
constexpr double CommandLineGoal = 1.03;
constexpr double WindowGoal = 1.05;
constexpr double UploadGoal = 1.05;
// Per cent of the wall time. Unlike the factors above, this has to be undercut: exactly 2.0 does
// not meet it.
constexpr double CpuGoalPercent = 2.0;
// Every picture, up to 100 megapixels, as a whole run of quillset-cli.
constexpr double ConversionGoalMs = 100;
constexpr double ConversionGoalMb = 64;
struct PictureSize {
    int width;
    int height;
};
// The last size is the 100 megapixels that the goals name: 10000 x 10000.
constexpr std::array<PictureSize, 3> PictureSizes{{{640, 480}, {8000, 8000}, {10000, 10000}}};
// Cloning a profile to eight printers at once, against restoring it to one.
constexpr std::size_t ClonePrinters = 8;
constexpr double CloneGoal = 1.3;
constexpr int TrafficViewRuns = 3;
constexpr double TrafficViewGoal = 1.05;

// The verdicts of the goals, filled in as the rows are printed.
struct Goals {
    // Each verdict begins as met, and a section with several rows can only turn it to not met. A
    // section that did not run therefore still reads true here, which is why PrintGoals shows the
    // goals of the wanted sections alone.
    bool identify = true;
    bool info = true;
    bool window = true;
    bool upload = true;
    bool trafficView = true;
    // Shared by the window rows and the logo rows: one row of either at or over the limit fails
    // it.
    bool cpu = true;
    bool conversionTime = true;
    bool conversionMemory = true;
    bool conversionAhead = true;
    bool clone = true;
};

// Without a floor there is nothing to divide by, and the ratio is 0. That would pass a goal, so
// the verdicts on a ratio also ask that the runs were done.
double Ratio(double wall, double floor) {
    return floor > 0 ? wall / floor : 0;
}

// A whole of zero gives 0 instead of a division by zero.
double Percent(double part, double whole) {
    return whole > 0 ? 100.0 * part / whole : 0;
}

// The asterisks are Markdown bold, so that a miss stands out in the page.
const char* Mark(bool met) {
    return met ? "yes" : "**no**";
}

// Cuts the name before its version: "A ver 2" gives "A". Without " ver " in it, find returns npos
// and substr keeps the whole name.
std::string ModelName(const ModelFloor& model) {
    return std::string(model.name.substr(0, model.name.find(" ver ")));
}

// Serves identify and info alike: the caller passes the matching verdict by reference and each row
// is anded into it. The table head goes out before the first run, so its columns have to stay in
// step with the row format further down.
void PrintCommandLine(Exchanges exchanges, bool& goal) {
    const char* command = ExchangesName(exchanges);
    std::printf(
        "\n## quillset-cli %s, whole processes against quillset-sim\n\n"
        "Median and spread of %d runs each, against one simulated printer process per row.\n\n"
        "| model | bit/s | median ms | min ms | max ms | floor ms | of it waits ms | of it wire in turn ms "
        "| bytes | median / floor | max / floor | CPU ms | peak MB | as the table says | done |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|\n",
        command, CommandLineRuns);
    for (const ModelFloor& model : ModelFloors)
        for (const std::uint32_t bps : Speeds) {
            // Progress goes to stderr, so that stdout carries the page alone and can be redirected
            // into a file.
            std::fprintf(stderr, "quillset-cli %s %s at %u\n", command, ModelName(model).c_str(), bps);
            const CommandLineRow row = RunCommandLine(model, exchanges, bps, CommandLineRuns);
            const Spread& wall = row.runs.wallMs;
            const double ratio = Ratio(wall.median, row.floor.ms);
            // Three things have to hold: the runs were done, they showed what the table expects,
            // and the median is close enough to the floor. A quick run with wrong values fails. As
            // the old verdict is anded in, one bad row settles it for the whole table.
            goal = goal && row.runs.done && row.asTheTableSays && ratio <= CommandLineGoal;
            // The maximum is set against the floor too, but for the reader: it has no part in the
            // verdict.
            std::printf(
                "| %s | %u | %.0f | %.0f | %.0f | %.0f | %.0f | %.1f | %zu | %.3f | %.3f | %.0f | %.1f "
                "| %s | %s |\n",
                ModelName(model).c_str(), bps, wall.median, wall.min, wall.max, row.floor.ms,
                row.floor.waitMs, row.floor.InTurnWireMs(), row.floor.bytes, ratio,
                Ratio(wall.max, row.floor.ms), row.runs.cpuMs.median, row.runs.peakMb,
                Mark(row.asTheTableSays), Mark(row.runs.done));
            // Redirected output is buffered. Flushing after each row lets the page be followed
            // during the slow speeds and keeps the finished rows if a later one ends the program.
            std::fflush(stdout);
        }
}

// Takes all the goals, as its rows settle two of them: the time against the floor and the CPU
// share.
void PrintWindow(Goals& goals) {
    std::printf("\n## Get Information in the window against quillset-sim\n\n"
                "Median and spread of %d clicks each, a fresh window for each, against one simulated "
                "printer process per row.\n\n"
                "| model | bit/s | median ms | min ms | max ms | floor ms | median / floor | max / floor "
                "| window CPU %% | as the table says | done |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|\n",
                WindowRuns);
    for (const ModelFloor& model : ModelFloors)
        for (const std::uint32_t bps : Speeds) {
            std::fprintf(stderr, "Get Information %s at %u\n", ModelName(model).c_str(), bps);
            const WindowRow row = RunGetInformation(model, bps, WindowRuns);
            const double ratio = Ratio(row.wallMs.median, row.floor.ms);
            // Median CPU time over median wall time, which need not come from the same click. 30
            // ms of CPU in 2000 ms is 1.5 %.
            const double cpu = Percent(row.cpuMs.median, row.wallMs.median);
            goals.window = goals.window && row.done && row.asTheTableSays && ratio <= WindowGoal;
            goals.cpu = goals.cpu && cpu < CpuGoalPercent;
            std::printf("| %s | %u | %.0f | %.0f | %.0f | %.0f | %.3f | %.3f | %.2f | %s | %s |\n",
                        ModelName(model).c_str(), bps, row.wallMs.median, row.wallMs.min, row.wallMs.max,
                        row.floor.ms, ratio, Ratio(row.wallMs.max, row.floor.ms), cpu,
                        Mark(row.asTheTableSays), Mark(row.done));
            std::fflush(stdout);
        }
}

void PrintLogoUploads(Goals& goals) {
    std::printf("\n## The 16 KB logo stored on a KVD-730\n\n"
                "| logo | bytes | bit/s | wall ms | framed bytes | wire ms | wall / wire | program CPU %% "
                "| stored |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
    for (const std::uint32_t bps : LogoSpeeds) {
        std::fprintf(stderr, "Logo %u x %u at %u\n", LogoWidthBytes, LogoRows, bps);
        const UploadResult result = RunLogoUpload(LogoWidthBytes, LogoRows, bps);
        // In an upload every byte crosses in turn, so this floor is wire time alone, and the wire
        // ms column shows the very figure that the ratio divides by.
        const Floor floor = LogoUploadFloor(LogoWidthBytes, LogoRows, bps);
        const double ratio = Ratio(result.wallMs, floor.ms);
        // UploadLogo records the CPU time of the whole process and that of the simulated printer
        // apart, so that the printer's work need not be charged to the program.
        const double cpu = Percent(result.ToolCpuMs(), result.wallMs);
        goals.upload = goals.upload && result.done && ratio <= UploadGoal;
        goals.cpu = goals.cpu && cpu < CpuGoalPercent;
        std::printf("| %u x %u | %u | %u | %.0f | %zu | %.0f | %.3f | %.2f | %s |\n", LogoWidthBytes,
                    LogoRows, LogoWidthBytes * LogoRows, bps, result.wallMs, floor.bytes, floor.WireMs(),
                    ratio, cpu, Mark(result.done));
        std::fflush(stdout);
    }
}

// The least of a few runs each way, taken in turn, so that the machine's load weighs on both alike.
void PrintLogoWithTrafficView(Goals& goals) {
    // At the highest of the speeds the upload is shortest, so whatever the view costs weighs most
    // in the ratio.
    constexpr std::uint32_t bps = 115200;
    std::vector<double> without;
    std::vector<double> with;
    int rowsShown = 0;
    bool done = true;
    for (int run = 0; run < TrafficViewRuns; ++run) {
        std::fprintf(stderr, "Logo with and without the traffic view, run %d\n", run + 1);
        // Both runs of a pair have the same wait hook. What differs is the shown window and the
        // traffic told to it.
        const TrafficViewResult closed = RunLogoUploadInWindow(LogoWidthBytes, LogoRows, bps, false);
        const TrafficViewResult open = RunLogoUploadInWindow(LogoWidthBytes, LogoRows, bps, true);
        // An open view that got no rows would have had nothing to paint and would prove nothing,
        // so it counts as not done.
        done = done && closed.upload.done && open.upload.done && open.rowsShown > 0;
        without.push_back(closed.upload.wallMs);
        with.push_back(open.upload.wallMs);
        // The count of the last run stands in the table; the runs are not summed.
        rowsShown = open.rowsShown;
    }
    const Spread closed = SpreadOf(without);
    const Spread open = SpreadOf(with);
    // Median over median: 1500 ms without the view and 1560 ms with it give 1.04, which is within
    // the goal.
    const double ratio = Ratio(open.median, closed.median);
    // Assigned, not anded, because the section comes to a single result.
    goals.trafficView = done && ratio <= TrafficViewGoal;
    // The closed row is its own baseline, hence the fixed 1.000, and it has no rows to show. Both
    // rows print the same done, which covers the runs of both ways.
    std::printf(
        "\n## The 16 KB logo with the decoded-traffic view open\n\n"
        "The same upload at %u bit/s with the window's wait hook (events handled while the port "
        "waits), the Traffic window shown and following, against the same without it; median and "
        "spread of %d runs each, taken in turn.\n\n"
        "| view | median ms | min ms | max ms | rows shown | of without | stored |\n"
        "|---|---:|---:|---:|---:|---:|---|\n"
        "| closed | %.0f | %.0f | %.0f | | 1.000 | %s |\n| open | %.0f | %.0f | %.0f | %d | %.3f | %s |\n",
        bps, TrafficViewRuns, closed.median, closed.min, closed.max, Mark(done), open.median, open.min,
        open.max, rowsShown, ratio, Mark(done));
    std::fflush(stdout);
}

// Prints one table row in pieces, so each branch has to leave the same number of cells behind it.
void PrintConversionRow(const ConversionRow& row, Goals& goals) {
    const Spread& ours = row.ours.wallMs;
    std::printf("| %s | %.2f | ", qPrintable(row.picture), static_cast<double>(row.fileBytes) / 1e6);
    // With a problem there are no figures to judge: its text takes the first figure's cell, the
    // others stay blank, and the three conversion goals fail together.
    if (!row.problem.isEmpty()) {
        goals.conversionTime = goals.conversionMemory = goals.conversionAhead = false;
        std::printf("%s | | | | | | | | | |\n", qPrintable(row.problem));
        return;
    }
    // row.magick may be empty, so it is tested before it is read. Empty prints as a dash, a run
    // that was not done as "failed".
    const bool magickDone = row.magick && row.magick->done;
    // Time is judged on the median, memory on the peak of the runs.
    goals.conversionTime = goals.conversionTime && row.ours.done && ours.median <= ConversionGoalMs;
    goals.conversionMemory = goals.conversionMemory && row.ours.done && row.ours.peakMb <= ConversionGoalMb;
    // Ahead means strictly less time and strictly less memory than convert on the same picture.
    // Without a finished convert run there is nothing to be ahead of, and the goal is not met.
    goals.conversionAhead = goals.conversionAhead && row.ours.done && magickDone &&
                            row.magick->wallMs.median > ours.median && row.magick->peakMb > row.ours.peakMb;
    std::printf("%.0f | %.0f | %.0f | %.1f | ", ours.median, ours.min, ours.max, row.ours.peakMb);
    if (magickDone)
        std::printf("%.0f | %.0f | %.0f | %.1f ", row.magick->wallMs.median, row.magick->wallMs.min,
                    row.magick->wallMs.max, row.magick->peakMb);
    else
        std::printf("%s | | | ", row.magick ? "failed" : "-");
    // The leading bar closes the peak cell of convert, which both branches above leave open.
    std::printf("| %s |\n", Mark(row.ours.done));
}

void PrintConversions(Goals& goals) {
    const QString version = ImageMagickVersion();
    std::printf("\n## Logo conversion, whole programs\n\n"
                "Median and spread of %d runs each, largest peak. ImageMagick: %s\n\n"
                "| picture | file MB | quillset-cli median ms | min ms | max ms | peak MB "
                "| convert median ms | min ms | max ms | peak MB | done |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n",
                ConversionRuns, version.isEmpty() ? "not installed" : qPrintable(version));
    // The runs work in this folder; QTemporaryDir deletes it with its contents when the function
    // ends.
    const QTemporaryDir folder;
    for (const PictureSize& size : PictureSizes) {
        std::fprintf(stderr, "Making a %d x %d picture\n", size.width, size.height);
        // Made once per size and handed to every kind, so that the kinds are compared on the same
        // picture and the 100 megapixels are drawn a single time.
        const QImage picture = MakePicture(size.width, size.height);
        for (const PictureKind kind : PictureKinds) {
            std::fprintf(stderr, "Conversion %d x %d %s\n", size.width, size.height, PictureKindName(kind));
            PrintConversionRow(RunConversion(folder.path(), picture, kind, ConversionRuns), goals);
            std::fflush(stdout);
        }
    }
}

void PrintClone(Goals& goals) {
    std::fprintf(stderr, "Clone to %zu printers\n", ClonePrinters);
    const CloneResult result = RunClone(ClonePrinters);
    // How much longer eight printers take than one: 2000 ms for one and 2500 ms for eight give
    // 1.25, within the goal, where 2700 ms would give 1.35 and miss it.
    const double ratio = result.oneMs > 0 ? result.manyMs / result.oneMs : 0;
    goals.clone = result.done && ratio <= CloneGoal;
    // There is one done for the whole measurement, so both rows show the same mark.
    std::printf("\n## Restore and clone\n\n"
                "quillset-cli restore of a KVD-730 profile with two settings changed, read back, with the "
                "real flash pauses.\n\n"
                "| printers | wall ms | of one | done |\n|---:|---:|---:|---|\n"
                "| 1 | %.0f | 1.00 | %s |\n| %zu | %.0f | %.2f | %s |\n",
                result.oneMs, Mark(result.done), ClonePrinters, result.manyMs, ratio, Mark(result.done));
    std::fflush(stdout);
}

// The exchange's text is printed by pointer and length, so it need not end in a zero; printf takes
// that length as an int, hence the cast.
void PrintTablePart(const ModelFloor& model, const char* part, std::span<const Exchange> exchanges) {
    for (const Exchange& exchange : exchanges)
        std::printf("| %s | %s | %.*s | %zu | %zu | %d |\n", ModelName(model).c_str(), part,
                    static_cast<int>(exchange.what.size()), exchange.what.data(), exchange.out, exchange.in,
                    exchange.waitMs);
}

// Measures nothing, so it has no verdict and no row among the goals.
void PrintFloorTable() {
    std::printf(
        "\n## The floor table\n\n"
        "bench/FloorTable.h, exchange by exchange: the bytes to the printer and back, and the wait "
        "after them. identify is the connection and the end; Get Information adds the readings; "
        "info adds the temperature as well.\n\n"
        "| model | part | exchange | bytes out | bytes in | wait ms |\n|---|---|---|---:|---:|---:|\n");
    for (const ModelFloor& model : ModelFloors) {
        PrintTablePart(model, "connection", model.connect);
        PrintTablePart(model, "readings", model.readings);
        PrintTablePart(model, "info also", model.infoExtra);
        PrintTablePart(model, "end", model.disconnect);
    }
}

// Prints the goals of the wanted sections. The others still hold their initial true and would read
// as met.
void PrintGoals(const Goals& goals, const std::set<std::string>& sections) {
    const auto row = [&](const char* section, const std::string& goal, bool met) {
        if (sections.contains(section))
            std::printf("| %s | %s |\n", goal.c_str(), Mark(met));
    };
    // One buffer serves all the texts: each is printed before the next snprintf overwrites it, and
    // a text too long for it would be cut, not overrun. The numbers come from the constants, so
    // the page follows when a goal is changed.
    char text[200];
    std::printf("\n## Goals\n\nJudged on the medians.\n\n| goal | met |\n|---|---|\n");
    std::snprintf(text, sizeof text, "quillset-cli identify within %.2f x its floor at every speed and model",
                  CommandLineGoal);
    row("identify", text, goals.identify);
    std::snprintf(text, sizeof text, "quillset-cli info within %.2f x its floor at every speed and model",
                  CommandLineGoal);
    row("info", text, goals.info);
    std::snprintf(text, sizeof text, "Get Information in the window within %.2f x its floor", WindowGoal);
    row("window", text, goals.window);
    std::snprintf(text, sizeof text, "the 16 KB logo at every speed within %.2f x its wire time", UploadGoal);
    row("logo", text, goals.upload);
    std::snprintf(text, sizeof text, "the window's and the upload's CPU below %.0f %% of their wall time",
                  CpuGoalPercent);
    // Two sections feed this goal, so it does not go through row, which knows one section: calling
    // that for each would print the line twice when both ran.
    if (sections.contains("window") || sections.contains("logo"))
        std::printf("| %s | %s |\n", text, Mark(goals.cpu));
    std::snprintf(text, sizeof text, "every picture converted within %.0f ms, up to 100 megapixels",
                  ConversionGoalMs);
    row("conversion", text, goals.conversionTime);
    std::snprintf(text, sizeof text, "every picture converted within %.0f MB, up to 100 megapixels",
                  ConversionGoalMb);
    row("conversion", text, goals.conversionMemory);
    row("conversion", "quillset-cli logo-convert ahead of convert in time and memory on every row",
        goals.conversionAhead);
    std::snprintf(text, sizeof text, "a clone to %zu printers within %.1f x a restore to one", ClonePrinters,
                  CloneGoal);
    row("clone", text, goals.clone);
    std::snprintf(text, sizeof text,
                  "the 16 KB logo with the traffic view open within %.2f x its time without",
                  TrafficViewGoal);
    row("traffic", text, goals.trafficView);
}

// What runs without --only. The names are compared as text in main and again in PrintGoals, so a
// new section needs the same spelling in each place.
const std::set<std::string> AllSections{"identify", "info",       "window", "logo",
                                        "traffic",  "conversion", "clone",  "table"};

// Splits at the commas. For "info,clone" the first comma is at 4, which gives "info" and moves
// begin to 5; the next piece ends at the size, 10, which gives "clone", and begin at 11 ends the
// loop.
std::set<std::string> SectionsOf(const std::string& list) {
    std::set<std::string> sections;
    std::size_t begin = 0;
    // The equal sign gives an empty list, or the end after a final comma, its turn as well. Either
    // adds an empty name, which matches no section.
    while (begin <= list.size()) {
        // When no comma is left, find returns npos and min brings it down to the end of the list.
        const std::size_t end = std::min(list.find(',', begin), list.size());
        sections.insert(list.substr(begin, end - begin));
        begin = end + 1;
    }
    return sections;
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before the first widget, and the window and traffic sections create some. It
    // also takes Qt's own options out of argc and argv, so the loop below does not meet them.
    QApplication application(argc, argv);
    std::set<std::string> sections = AllSections;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Needs a value: as the last argument it falls through to the usage message. A second
        // --only replaces the first.
        if (argument == "--only" && i + 1 < argc) {
            sections = SectionsOf(argv[++i]);
        } else if (argument.rfind("--", 0) != 0) {
            UseConvert(QString::fromLocal8Bit(argv[i]));
        } else {
            // Leaves before anything is measured, so a mistyped option costs no long run.
            std::fprintf(stderr, "usage: quillset-bench [--only SECTION,...] [CONVERT]\n");
            return 2;
        }
    }
    const auto wanted = [&](const char* section) { return sections.contains(section); };
    Goals goals;
    // The sections run in this order however --only lists them.
    if (wanted("identify"))
        PrintCommandLine(Exchanges::Identify, goals.identify);
    if (wanted("info"))
        PrintCommandLine(Exchanges::Info, goals.info);
    if (wanted("window"))
        PrintWindow(goals);
    if (wanted("logo"))
        PrintLogoUploads(goals);
    if (wanted("traffic"))
        PrintLogoWithTrafficView(goals);
    if (wanted("conversion"))
        PrintConversions(goals);
    if (wanted("clone"))
        PrintClone(goals);
    if (wanted("table"))
        PrintFloorTable();
    // Comes last, once the sections have filled in their verdicts.
    PrintGoals(goals, sections);
    // A missed goal shows in the page and not in the exit status.
    return 0;
}
