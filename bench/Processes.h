#pragma once

#include <QString>
#include <QStringList>

namespace quillset::bench {

// One run of a program as the operator would start it: its wall time from start to exit and the
// most memory it held (its peak resident set, from the rusage of its own exit).
struct ProcessRun {
    bool done = false; // exited by itself with status 0 within the time allowed
    double wallMs = 0;
    double peakMb = 0;
};

// Started by quillset-bench-run, which forks it, so that this process's own size stays out of
// its peak; output and errors go nowhere; a program still running after timeoutMs is killed.
ProcessRun RunProcess(const QString& program, const QStringList& arguments, int timeoutMs);

// The best wall time and the largest peak of the runs; done only when every run was.
ProcessRun BestOf(int runs, const QString& program, const QStringList& arguments, int timeoutMs);

} // namespace quillset::bench
