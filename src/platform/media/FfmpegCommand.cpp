#include "platform/media/FfmpegCommand.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace kestrove::platform {

namespace {

// Reads the "key=value" blocks of -progress: out_time_us as a share done, and the position
// of each block (ended by its "progress=" line) for the stop rule.
class ProgressReader {
public:
    explicit ProgressReader(const FfmpegJob& job) : job_(job) {}

    void feed(const QByteArray& data)
    {
        pending_ += data;
        for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
            const QByteArray line = pending_.left(end).trimmed();
            pending_.remove(0, end + 1);
            bool ok = false;
            if (line.startsWith("out_time_us=")) {
                const qint64 micros = line.mid(12).toLongLong(&ok);
                if (!ok || micros < 0) continue;
                position_.seconds = micros / 1e6;
                if (job_.progress && job_.expectedSeconds > 0)
                    job_.progress(std::clamp(position_.seconds / job_.expectedSeconds, 0.0, 1.0));
            } else if (line.startsWith("total_size=")) {
                const qint64 bytes = line.mid(11).toLongLong(&ok);
                if (ok && bytes >= 0) position_.bytes = bytes;
            } else if (line.startsWith("progress=") && job_.stopWhen && !stop_) {
                stop_ = job_.stopWhen(position_);
            }
        }
    }

    bool stop() const { return stop_; }

private:
    const FfmpegJob& job_;
    QByteArray pending_;
    FfmpegPosition position_;
    bool stop_ = false;
};

} // namespace

FfmpegOutcome runFfmpeg(const FfmpegJob& job)
{
    FfmpegOutcome outcome;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        outcome.errors = QStringLiteral("ffmpeg is not installed");
        return outcome;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(job.arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!job.input) process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that a hung run is stopped together with what it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(10000)) {
        outcome.errors = process.errorString();
        return outcome;
    }
    const auto group = static_cast<pid_t>(process.processId());

    ProgressReader progress(job);
    QByteArray errors;
    QElapsedTimer total;
    QElapsedTimer quiet;
    total.start();
    quiet.start();
    bool inputOpen = static_cast<bool>(job.input);
    const auto collect = [&] {
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        if (!out.isEmpty() || !err.isEmpty()) quiet.restart();
        progress.feed(out);
        // Only the end of a long error output matters; keep it bounded.
        errors += err;
        if (errors.size() > 16384) errors = errors.right(16384);
    };
    const auto overdue = [&] {
        return total.elapsed() > job.timeLimit.count() || quiet.elapsed() > job.silenceLimit.count();
    };

    bool timedOut = false;
    while (!timedOut && !progress.stop() && process.state() != QProcess::NotRunning) {
        if (inputOpen) {
            if (std::optional<QByteArray> chunk = job.input()) {
                process.write(*chunk);
                // Wait for the pipe to take it, reading reports meanwhile so neither side stalls;
                // a tool that stops reading is as hung as one that stops talking.
                while (process.bytesToWrite() > 0 && process.state() != QProcess::NotRunning) {
                    const qint64 waiting = process.bytesToWrite();
                    process.waitForBytesWritten(200);
                    if (process.bytesToWrite() < waiting) quiet.restart();
                    collect();
                    if ((timedOut = overdue()) || progress.stop()) break;
                }
            } else {
                process.closeWriteChannel();
                inputOpen = false;
            }
        } else {
            process.waitForReadyRead(200);
        }
        collect();
        if (overdue()) timedOut = true;
    }
    const bool stopped = !timedOut && progress.stop();
    if (timedOut || stopped) {
        // The whole group, while its leader is not yet reaped and its number still ours.
        ::kill(-group, SIGKILL);
        process.kill();
        process.waitForFinished(5000);
    }
    collect();
    outcome.errors = QString::fromUtf8(errors).trimmed();
    if (timedOut) {
        outcome.end = FfmpegOutcome::End::timedOut;
    } else if (stopped) {
        outcome.end = FfmpegOutcome::End::stopped;
    } else if (process.exitStatus() == QProcess::CrashExit) {
        outcome.end = FfmpegOutcome::End::failed;
    } else {
        outcome.exitCode = process.exitCode();
        outcome.end = outcome.exitCode == 0 ? FfmpegOutcome::End::finished : FfmpegOutcome::End::failed;
    }
    return outcome;
}

} // namespace kestrove::platform
