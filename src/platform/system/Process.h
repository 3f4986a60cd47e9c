#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrove::platform {

// How a command-line tool ended.
struct ProcessOutcome {
    bool started = false;  // false: it could not be launched (see `error`)
    bool timedOut = false; // it outlived its time limit and was killed
    int exitStatus = -1;   // its exit code; -1 when it was killed or crashed
    QByteArray output;     // standard output and standard error, interleaved as written
    QString error;         // why it could not be launched
};

// Runs a program with an argument vector (never through a shell), standard input empty and
// standard error merged into standard output, inheriting the environment and the working
// folder. Blocks the calling thread until the program ends; when it outlives `timeLimitMs`
// it is killed with everything it started (its own process group).
ProcessOutcome runProcess(const QString& program, const QStringList& arguments, int timeLimitMs);

} // namespace kestrove::platform
