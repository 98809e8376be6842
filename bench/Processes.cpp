/*
 * Measures programs through a small helper process and condenses repeated runs into a median with
 * its spread; it also keeps a simulated printer running for as long as an object lives.
 * RunRepeatedly collects runs from RunProcess one after another and hands them to Summed, which
 * takes its spreads from SpreadOf. Failures are not thrown: they travel as a false done flag, or
 * as an empty port name for the simulator.
 */
#include "bench/Processes.h"

#include <QFile>
#include <QTemporaryFile>
#include <algorithm>

namespace quillset::bench {

namespace {
// The helper's own start and its report come on top of the program's time.
constexpr int ReportMarginMs = 10000;
constexpr int SimulatorStartMs = 10000;
constexpr int SimulatorStopMs = 5000;
} // namespace

ProcessRun RunProcess(const QString& program, const QStringList& arguments, int timeoutMs, bool keepOutput) {
    ProcessRun run;
    QTemporaryFile output;
    if (keepOutput && !output.open())
        return run;
    QProcess helper;
    helper.start(QStringLiteral(QUILLSET_BENCH_RUN_PATH),
                 QStringList{QString::number(timeoutMs), keepOutput ? output.fileName() : QStringLiteral("-"),
                             program} +
                     arguments);
    if (!helper.waitForFinished(timeoutMs + ReportMarginMs) || helper.exitStatus() != QProcess::NormalExit)
        return run;
    // "WALL_US PEAK_KB CPU_US STATUS"
    const QStringList words =
        QString::fromLatin1(helper.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    // A helper that could not fork prints nothing, which splits into one empty word and ends here
    // with done still false.
    if (words.size() != 4)
        return run;
    run.wallMs = words[0].toDouble() / 1000.0;
    run.peakMb = words[1].toDouble() / 1024.0;
    run.cpuMs = words[2].toDouble() / 1000.0;
    // After a timeout the fourth word is "timeout", so the figures are kept but done stays false.
    run.done = words[3] == QLatin1String("0") && run.peakMb > 0;
    if (keepOutput) {
        // Read before returning, since the temporary file is removed when output goes out of
        // scope.
        QFile file(output.fileName());
        run.output = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return run;
}

Spread SpreadOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Sorted 1, 2, 3, 4 has middle 2 and gives (2 + 3) / 2 = 2.5.
    const double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

ProcessRuns Summed(std::vector<ProcessRun> runs) {
    ProcessRuns summed;
    // No runs at all counts as not done.
    summed.done = !runs.empty();
    std::vector<double> walls;
    std::vector<double> cpus;
    for (const ProcessRun& run : runs) {
        summed.done = summed.done && run.done;
        summed.peakMb = std::max(summed.peakMb, run.peakMb);
        walls.push_back(run.wallMs);
        cpus.push_back(run.cpuMs);
    }
    summed.wallMs = SpreadOf(walls);
    summed.cpuMs = SpreadOf(cpus);
    // Moved only now, because the loop above reads from it.
    summed.runs = std::move(runs);
    return summed;
}

ProcessRuns RunRepeatedly(int runs, const QString& program, const QStringList& arguments, int timeoutMs) {
    std::vector<ProcessRun> all;
    for (int attempt = 0; attempt < runs; ++attempt)
        all.push_back(RunProcess(program, arguments, timeoutMs));
    return Summed(std::move(all));
}

SimulatorProcess::SimulatorProcess(std::string_view model, std::uint32_t bps) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral(QUILLSET_SIM_PATH),
                   {QString::fromLatin1(model.data(), static_cast<qsizetype>(model.size())),
                    QStringLiteral("--speed"), QString::number(bps)});
    // "RT37 Mobile (rt37) at 9600 bit/s on port pts/7 (/dev/pts/7)"
    const QString marker = QStringLiteral(" on port ");
    // The time limit applies to each wait for output, not to the whole start; a simulator that
    // exits early also ends the loop.
    while (port_.isEmpty() && process_.waitForReadyRead(SimulatorStartMs)) {
        while (process_.canReadLine()) {
            const QString line = QString::fromLocal8Bit(process_.readLine());
            const qsizetype at = line.indexOf(marker);
            if (at >= 0)
                port_ = line.mid(at + marker.size()).section(QLatin1Char(' '), 0, 0);
        }
    }
}

SimulatorProcess::~SimulatorProcess() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(SimulatorStopMs)) {
        process_.kill();
        // Waits again so that process_ is not destroyed while its program still runs.
        process_.waitForFinished(SimulatorStopMs);
    }
}

} // namespace quillset::bench
