#pragma once

// Tiny media files for the media tests, made with FFmpeg's own test sources through the
// ffmpeg command. Header-only so that every test program can use it.

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kestrove::testing {

struct ClipSpec {
    double seconds = 2;
    bool picture = true;
    bool sound = true;
    int width = 320;
    int height = 180;
    int frameRate = 30;
    int sampleRate = 44100;
    int channels = 1;
    // Clockwise turn a player applies, stored in the display matrix (the pixels stay as coded).
    int rotation = 0;
    // Extra arguments for the encoders, for example {"-c:a", "pcm_s24le"}.
    QStringList codecs;
    QString frequency = QStringLiteral("440");
    // A lavfi source in place of the moving test card, sized and timed by the fields above
    // (for example a picture whose brightness counts the frames).
    QString videoFilter;
};

// A clip description changed from the defaults by `edit`: clipWith([](ClipSpec& c) { c.sound = false; }).
template <typename Edit>
ClipSpec clipWith(Edit edit)
{
    ClipSpec shape;
    edit(shape);
    return shape;
}

// Frames whose grey level is 10 times their number (as luma above black), so a grabbed
// picture tells which frame it is.
inline QString countingFrames()
{
    return QStringLiteral("geq=lum='16+10*N':cb=128:cr=128");
}

inline void runFfmpegForTest(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error("ffmpeg failed: " + process.readAllStandardError().toStdString());
    }
}

// The number of frames of the first picture stream, counted by decoding them all.
inline int countFrames(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                              "stream=nb_read_frames", "-of", "csv=p=0", path});
    process.waitForFinished(60000);
    return process.readAllStandardOutput().trimmed().toInt();
}

// The file-wide tags of a media file (title, creation_time, location, …) as ffprobe reads them.
inline QMap<QString, QString> formatTags(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries", "format_tags", "-of", "default=noprint_wrappers=1", path});
    process.waitForFinished(60000);
    QMap<QString, QString> tags;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QString entry = line.startsWith(QLatin1String("TAG:")) ? line.mid(4) : line;
        const qsizetype equals = entry.indexOf(u'=');
        if (equals > 0) tags.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return tags;
}

// A digest of the coded packets of the first sound stream: equal for a stream copy, different
// for any re-encoding.
inline QByteArray soundPacketsDigest(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-c", "copy", "-f",
                                             "hash", "-hash", "md5", "-"});
    process.waitForFinished(60000);
    return process.readAllStandardOutput().trimmed();
}

// Tags a phone writes into a video: its title, when and where it was filmed.
inline QStringList phoneTags()
{
    return {"-metadata", "title=Harbour walk",         "-metadata", "creation_time=2024-05-01T10:00:00.000000Z",
            "-metadata", "location=+41.0082+028.9784/"};
}

// Writes the clip to `path`; the container follows the extension.
inline QString makeClip(const QString& path, const ClipSpec& shape = {})
{
    const QString duration = QString::number(shape.seconds);
    QStringList args;
    if (shape.picture) {
        const QString size = QStringLiteral("size=%1x%2:rate=%3:duration=%4")
                                 .arg(shape.width)
                                 .arg(shape.height)
                                 .arg(shape.frameRate)
                                 .arg(duration);
        args << "-f"
             << "lavfi"
             << "-i"
             << (shape.videoFilter.isEmpty() ? QStringLiteral("testsrc2=") + size
                                             : QStringLiteral("color=c=black:") + size + u',' + shape.videoFilter);
    }
    if (shape.sound) {
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                    .arg(shape.frequency)
                    .arg(shape.sampleRate)
                    .arg(duration);
    }
    const bool audioFile = !shape.picture;
    if (shape.picture)
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-pix_fmt"
             << "yuv420p";
    if (shape.sound) {
        args << "-ac" << QString::number(shape.channels);
        if (!audioFile || path.endsWith(u".m4a"))
            args << "-c:a"
                 << "aac";
    }
    args << shape.codecs;
    const QString target = shape.rotation != 0 ? path + QStringLiteral(".plain.") + path.section(u'.', -1) : path;
    args << target;
    runFfmpegForTest(args);
    if (shape.rotation != 0) {
        // A stream copy is the one way FFmpeg 5 writes a display matrix from "rotate"; that
        // tag counts the turn the other way round.
        runFfmpegForTest({"-i", target, "-map", "0", "-c", "copy", "-metadata:s:v:0",
                          QStringLiteral("rotate=%1").arg((360 - shape.rotation) % 360), path});
        QFile::remove(target);
    }
    return path;
}

} // namespace kestrove::testing
