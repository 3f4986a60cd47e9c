#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrove::platform {

// How far a run has got, as ffmpeg reports it: the output's time so far, and the bytes it has
// written (-1 until it says).
struct FfmpegPosition {
    double seconds = 0;
    qint64 bytes = -1;
};

// One run of the ffmpeg command. The arguments are passed as they are, never through a shell;
// the caller includes "-nostdin" and "-progress pipe:1" (see the tools' argument builders).
struct FfmpegJob {
    QStringList arguments;
    // Length of the result in seconds, to turn the reported position into a share done.
    double expectedSeconds = 0;
    // Gets the share done, 0...1, each time ffmpeg reports its position.
    std::function<void(double)> progress;
    // Whole run, and the longest quiet spell (no report and no input taken) before the run
    // counts as hung. Both hold while input is being fed, too.
    std::chrono::milliseconds timeLimit{std::chrono::hours(1)};
    std::chrono::milliseconds silenceLimit{std::chrono::minutes(2)};
    // When set, called for data to write to ffmpeg's standard input until it returns none;
    // the input is closed then.
    std::function<std::optional<QByteArray>()> input;
    // When set, asked at each report whether the run is to end there; one ended so is
    // `stopped`, its output cut short.
    std::function<bool(const FfmpegPosition&)> stopWhen;
};

struct FfmpegOutcome {
    enum class End { finished, failed, timedOut, notStarted, stopped };
    End end = End::notStarted;
    int exitCode = -1;
    QString errors; // what ffmpeg wrote to its error output, trimmed
    bool ok() const { return end == End::finished && exitCode == 0; }
};

// Runs ffmpeg in a process group of its own; a run that outlives a limit is killed with
// everything it started.
FfmpegOutcome runFfmpeg(const FfmpegJob& job);

namespace ffmpeg {
// The container formats a dropped media file may be read as (FFmpeg demuxer names, comma
// separated). Playlists and scripts (HLS, DASH, concat lists, image sequences, the test
// sources) are left out on purpose: a file posing as a video must not make the decoder read
// other files or reach the network.
const char* mediaFormatWhitelist();
} // namespace ffmpeg

} // namespace kestrove::platform
