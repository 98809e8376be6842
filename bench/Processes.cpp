/*
 * Measures a program through a separate helper process and reads the figures back from the
 * helper's one line of output. BestOf calls RunProcess once per run and folds the results into one
 * ProcessRun. A run whose helper fails, or whose report is not three words, comes back with zero
 * figures and done false.
 */
#include "bench/Processes.h"

#include <QProcess>
#include <algorithm>

namespace quillset::bench {

namespace {
// The helper's own start and its report come on top of the program's time.
constexpr int ReportMarginMs = 10000;
} // namespace

ProcessRun RunProcess(const QString& program, const QStringList& arguments, int timeoutMs) {
    ProcessRun run;
    QProcess helper;
    helper.start(QStringLiteral(QUILLSET_BENCH_RUN_PATH),
                 QStringList{QString::number(timeoutMs), program} + arguments);
    if (!helper.waitForFinished(timeoutMs + ReportMarginMs) || helper.exitStatus() != QProcess::NormalExit)
        return run;
    // "WALL_US PEAK_KB STATUS"
    const QStringList words =
        QString::fromLatin1(helper.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (words.size() != 3)
        return run;
    run.wallMs = words[0].toDouble() / 1000.0;
    run.peakMb = words[1].toDouble() / 1024.0;
    // A status word of "timeout" fails here too, with the time and peak still filled in.
    run.done = words[2] == QLatin1String("0") && run.peakMb > 0;
    return run;
}

ProcessRun BestOf(int runs, const QString& program, const QStringList& arguments, int timeoutMs) {
    ProcessRun best;
    best.done = true;
    for (int attempt = 0; attempt < runs; ++attempt) {
        const ProcessRun run = RunProcess(program, arguments, timeoutMs);
        best.done = best.done && run.done;
        // The first run seeds the minimum; the initial 0 would beat every real time.
        best.wallMs = attempt == 0 ? run.wallMs : std::min(best.wallMs, run.wallMs);
        best.peakMb = std::max(best.peakMb, run.peakMb);
    }
    return best;
}

} // namespace quillset::bench
