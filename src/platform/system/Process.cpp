/*
 * Runs a tool to its end or its time limit and reports launch failure, timeout and exit code
 * separately.
 */
#include "platform/system/Process.h"

#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace kestrove::platform {

ProcessOutcome runProcess(const QString& program, const QStringList& arguments, int timeLimitMs)
{
    ProcessOutcome outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that a hung tool is stopped together with its helpers.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        outcome.error = process.errorString();
        return outcome;
    }
    outcome.started = true;
    // Taken while the process runs, since QProcess reports 0 once it has ended.
    const qint64 pid = process.processId();
    // The wait also returns false for a process that has already ended, so the state decides
    // whether this is a timeout.
    if (!process.waitForFinished(timeLimitMs) && process.state() != QProcess::NotRunning) {
        outcome.timedOut = true;
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        process.kill();
        // Collects the killed child, for at most five seconds.
        process.waitForFinished(5000);
    }
    outcome.output = process.readAll();
    if (!outcome.timedOut && process.exitStatus() == QProcess::NormalExit) outcome.exitStatus = process.exitCode();
    return outcome;
}

} // namespace kestrove::platform
