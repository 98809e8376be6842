#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillset::bench {

// One run of a program as the operator would start it: its wall time from start to exit, the most
// memory it held (its peak resident set) and its processor time, from the rusage of its own exit.
struct ProcessRun {
    bool done = false; // exited by itself with status 0 within the time allowed
    double wallMs = 0;
    double peakMb = 0;
    double cpuMs = 0;
    QByteArray output; // its standard output, when asked for
};

// Started by quillset-bench-run, which forks it, so that this process's own size stays out of
// its peak; its errors go nowhere, and its output too unless kept; a program still running after
// timeoutMs is killed.
ProcessRun RunProcess(const QString& program, const QStringList& arguments, int timeoutMs,
                      bool keepOutput = false);

// The middle of the runs and their spread: a best run alone would hide how far the others went.
struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};
Spread SpreadOf(std::vector<double> values);

struct ProcessRuns {
    std::vector<ProcessRun> runs;
    bool done = false; // every run was
    Spread wallMs;
    double peakMb = 0; // the largest of the runs
    Spread cpuMs;
};
ProcessRuns Summed(std::vector<ProcessRun> runs);
ProcessRuns RunRepeatedly(int runs, const QString& program, const QStringList& arguments, int timeoutMs);

// A simulated printer in a process of its own, quillset-sim MODEL --speed BPS, for as long as this
// lives; stopped as Ctrl+C stops it.
class SimulatorProcess {
public:
    SimulatorProcess(std::string_view model, std::uint32_t bps);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // The bare name of its pseudo-terminal (pts/7), empty when it did not start.
    const QString& Port() const { return port_; }

private:
    QProcess process_;
    QString port_;
};

} // namespace quillset::bench
