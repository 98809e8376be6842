// quillset-bench: the printer exchanges against their floor, and the logo conversion against
// ImageMagick, written as a Markdown page (scripts/bench puts it in docs/benchmarks.md).
#include "bench/Clone.h"
#include "bench/Exchanges.h"
#include "bench/Images.h"

#include <QApplication>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <string>

namespace {

using namespace quillset;
using namespace quillset::bench;

constexpr std::array<std::uint32_t, 2> Speeds{115200, 9600};
constexpr double FloorGoal = 1.10;
constexpr double CpuGoalPercent = 2.0;
// A 100-megapixel photo, as a whole run of quillset-cli.
constexpr double LargeGoalMs = 1000;
constexpr double LargeGoalMb = 300;
// Cloning a profile to eight printers at once, against restoring it to one.
constexpr std::size_t ClonePrinters = 8;
constexpr double CloneGoal = 1.3;

// The verdicts of the goals, filled in as the rows are printed.
struct Goals {
    bool withinFloor = true;
    bool cpu = true;
    bool faster = true;
    bool hundredMegapixels = true;
    bool clone = true;
};

// The program's own share: the simulated printer's thread stands for the printer's processor.
double CpuPercent(const ExchangeResult& result) {
    return result.wallMs > 0 ? 100.0 * result.ToolCpuMs() / result.wallMs : 0;
}

const char* Mark(bool met) {
    return met ? "yes" : "**no**";
}

std::string ModelName(sim::Model model) {
    std::string name = sim::PrinterConfig::ForModel(model).name;
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

void Judge(const ExchangeResult& result, double ratio, Goals& goals) {
    goals.withinFloor = goals.withinFloor && result.done && ratio <= FloorGoal;
    goals.cpu = goals.cpu && CpuPercent(result) < CpuGoalPercent;
}

// One row: the window's exchange against its floor, then the driver alone.
void PrintInfoRow(sim::Model model, std::uint32_t bps, Goals& goals) {
    std::fprintf(stderr, "Get Information %s at %u\n", ModelName(model).c_str(), bps);
    const ExchangeResult result = RunGetInformation(model, bps);
    const FloorFigures& floor = result.floor;
    const double ratio = floor.floorMs > 0 ? result.wallMs / floor.floorMs : 0;
    Judge(result, ratio, goals);
    const ExchangeResult bare = RunInfoWithoutWindow(model, bps);
    std::printf("| %s | %u | %.0f | %.0f | %.0f | %.0f | %zu | %.1f | %.3f | %.0f | %.0f | %.0f | %.2f | %s ",
                ModelName(model).c_str(), bps, result.wallMs, floor.floorMs, floor.pauseMs, floor.silentMs,
                floor.written + floor.read, floor.WireMs(bps), ratio, result.cpuMs, result.threadCpuMs,
                result.simulatorCpuMs, CpuPercent(result), Mark(result.done));
    std::printf("| %.0f | %.0f | %.0f | %.0f | %.2f |\n", bare.wallMs, bare.cpuMs, bare.threadCpuMs,
                bare.simulatorCpuMs, CpuPercent(bare));
    std::fflush(stdout);
}

void PrintGetInformation(Goals& goals) {
    std::printf(
        "## Get Information\n\n"
        "| model | bit/s | wall ms | floor ms | pauses ms | waits out ms | bytes | wire ms | wall / floor "
        "| CPU ms | of it main thread | of it printer | program CPU %% | done "
        "| without window: wall ms | CPU ms | of it main thread | of it printer | program CPU %% |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|\n");
    for (const sim::Model model : sim::AllModels())
        for (const std::uint32_t bps : Speeds)
            PrintInfoRow(model, bps, goals);
}

void PrintLogoUploads(Goals& goals) {
    struct Upload {
        std::uint8_t widthBytes;
        std::uint8_t rows;
        std::uint32_t bps;
    };
    std::printf("\n## Logo upload to a KVD-730\n\n"
                "| logo | bytes | bit/s | wall ms | framed bytes | wire ms | floor ms | wall / wire | CPU ms "
                "| of it printer | program CPU %% | stored |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    for (const Upload& upload : {Upload{72, 227, 115200}, Upload{48, 100, 9600}}) {
        std::fprintf(stderr, "Logo %u x %u at %u\n", upload.widthBytes, upload.rows, upload.bps);
        const ExchangeResult result = RunLogoUpload(upload.widthBytes, upload.rows, upload.bps);
        const FloorFigures& floor = result.floor;
        const double wire = floor.WireMs(upload.bps);
        const double ratio = wire > 0 ? result.wallMs / wire : 0;
        Judge(result, ratio, goals);
        std::printf("| %u x %u | %u | %u | %.0f | %zu | %.0f | %.0f | %.3f | %.0f | %.0f | %.2f | %s |\n",
                    upload.widthBytes, upload.rows, upload.widthBytes * upload.rows, upload.bps,
                    result.wallMs, floor.written + floor.read, wire, floor.floorMs, ratio, result.cpuMs,
                    result.simulatorCpuMs, CpuPercent(result), Mark(result.done));
        std::fflush(stdout);
    }
}

void PrintConversions(Goals& goals) {
    const QString version = ImageMagickVersion();
    std::printf("\n## Logo conversion for a KVD-730 (best of 3 runs)\n\n"
                "ImageMagick: %s\n\n"
                "| picture | ConvertLogoImage ms | convert ms | convert / ours |\n|---|---:|---:|---:|\n",
                version.isEmpty() ? "not installed" : qPrintable(version));
    const QTemporaryDir folder;
    struct Picture {
        int width;
        int height;
        const char* format;
    };
    for (const Picture& picture : {Picture{576, 227, "png"}, Picture{4000, 3000, "jpg"}}) {
        std::fprintf(stderr, "Conversion %d x %d\n", picture.width, picture.height);
        const ConversionResult result =
            RunConversion(folder.path(), picture.width, picture.height, picture.format);
        goals.faster = goals.faster && result.done && result.magickMs && *result.magickMs > result.oursMs;
        if (result.magickMs)
            std::printf("| %s | %.1f | %.1f | %.2f |\n", qPrintable(result.picture), result.oursMs,
                        *result.magickMs, *result.magickMs / result.oursMs);
        else
            std::printf("| %s | %.1f | - | - |\n", qPrintable(result.picture), result.oursMs);
        std::fflush(stdout);
    }
}

void PrintLargeConversions(Goals& goals) {
    std::printf("\n## Large pictures, whole programs (best of 3 runs, largest peak)\n\n"
                "| picture | quillset-cli ms | peak MB | convert ms | peak MB | convert / ours ms "
                "| convert / ours MB | done |\n|---|---:|---:|---:|---:|---:|---:|---|\n");
    const QTemporaryDir folder;
    struct Picture {
        int width;
        int height;
        const char* format;
    };
    for (const Picture& picture : {Picture{8000, 8000, "jpg"}, Picture{8000, 8000, "png"},
                                   Picture{10000, 10000, "jpg"}, Picture{10000, 10000, "png"}}) {
        std::fprintf(stderr, "Whole programs %d x %d %s\n", picture.width, picture.height, picture.format);
        const ProgramsResult result =
            RunPrograms(folder.path(), picture.width, picture.height, picture.format);
        if (picture.width * picture.height >= 100'000'000)
            goals.hundredMegapixels = goals.hundredMegapixels && result.done &&
                                      result.ours.wallMs <= LargeGoalMs && result.ours.peakMb <= LargeGoalMb;
        std::printf("| %s | %.0f | %.0f ", qPrintable(result.picture), result.ours.wallMs,
                    result.ours.peakMb);
        if (result.magick && result.magick->done)
            std::printf("| %.0f | %.0f | %.1f | %.1f ", result.magick->wallMs, result.magick->peakMb,
                        result.magick->wallMs / result.ours.wallMs,
                        result.magick->peakMb / result.ours.peakMb);
        else
            std::printf("| - | - | - | - ");
        std::printf("| %s |\n", Mark(result.done));
        std::fflush(stdout);
    }
}

void PrintClone(Goals& goals) {
    std::fprintf(stderr, "Clone to %zu printers\n", ClonePrinters);
    const CloneResult result = RunClone(ClonePrinters);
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

void PrintGoals(const Goals& goals) {
    std::printf("\n## Goals\n\n"
                "| goal | met |\n|---|---|\n"
                "| Get Information and the logo upload within %.2f x their floor | %s |\n"
                "| the program's CPU below %.0f %% of wall time during every exchange | %s |\n"
                "| logo conversion faster than ImageMagick | %s |\n"
                "| quillset-cli converts a 100-megapixel JPEG and PNG within %.0f ms and %.0f MB | %s |\n"
                "| a clone to %zu printers within %.1f x a restore to one | %s |\n",
                FloorGoal, Mark(goals.withinFloor), CpuGoalPercent, Mark(goals.cpu), Mark(goals.faster),
                LargeGoalMs, LargeGoalMb, Mark(goals.hundredMegapixels), ClonePrinters, CloneGoal,
                Mark(goals.clone));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The one argument names the convert program, where another one comes first on the PATH.
    if (argc > 1)
        UseConvert(QString::fromLocal8Bit(argv[1]));
    Goals goals;
    PrintGetInformation(goals);
    PrintLogoUploads(goals);
    PrintConversions(goals);
    PrintLargeConversions(goals);
    PrintClone(goals);
    PrintGoals(goals);
    return 0;
}
