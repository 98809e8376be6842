#pragma once

#include <QString>
#include <QStringList>

namespace quillset::bench {

// One run of a program as the operator would start it: its wall time from start to exit and the
// most memory it held (its peak resident set), as /usr/bin/time reports it.
struct ProcessRun {
    bool done = false; // exited by itself with status 0 within the time allowed
    double wallMs = 0;
    double peakMb = 0;
};

// Started through /usr/bin/time (GNU time); output and errors go nowhere; a program still running
// after timeoutMs is killed.
ProcessRun RunProcess(const QString& program, const QStringList& arguments, int timeoutMs);

} // namespace quillset::bench
