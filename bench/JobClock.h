#pragma once

// Runs one job the way the app does, on a worker of the app's job threads, and tells the
// comparison scripts how long the job itself took: the app is running already when a file is
// dropped, so loading its libraries is no part of a job. With KESTROVE_JOB_TIME set to a file,
// the job's wall time in seconds is appended to it, one line per run, and the peak memory
// the process had before the job (in kilobytes) to the same file with ".base" after its name.

#include "tools/JobRunner.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <utility>

namespace kestrove::bench {

inline void appendLine(const QByteArray& file, const QByteArray& line)
{
    QFile out(QString::fromLocal8Bit(file));
    if (out.open(QIODevice::WriteOnly | QIODevice::Append)) out.write(line + '\n');
}

// Calls `job` on a worker and waits for it; what it throws is thrown here.
template <typename Job>
auto onWorker(Job&& job) -> decltype(job())
{
    const QByteArray report = qgetenv("KESTROVE_JOB_TIME");
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    decltype(job()) result{};
    std::exception_ptr failure;
    QElapsedTimer clock;
    clock.start();
    jobThreads().start([&] {
        try {
            result = job();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    jobThreads().waitForDone();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!report.isEmpty()) {
        appendLine(report, QByteArray::number(seconds, 'f', 4));
        appendLine(report + ".base", QByteArray::number(qlonglong(before.ru_maxrss)));
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

} // namespace kestrove::bench
