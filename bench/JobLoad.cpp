// Many heavy jobs at once, as a big drop or several drops start them, each a job of its own on
// the shell's job threads: copy text, background removal, HEIC or video compression, or the
// four in turn. The inputs are made here (a note, a 1600×1200 picture with a subject, a 2 s
// 1280×720 clip at 20 Mbit/s made with ffmpeg); with INPUT_DIR its pictures are converted to HEIC.
// Prints how many finished, the peak resident memory of the process and the time taken:
//   bench_jobs KIND OUTDIR [JOBS] [PLACES]      KIND: text, cutout, heic, video or mixed
//   bench_jobs heic-dir INPUT_DIR OUTDIR [PLACES]
// JOBS defaults to 50. PLACES sets how many heavy jobs may run side by side (the job threads'
// count: no limit at all); without it the app's own rule holds.
#include "tools/Engines.h"
#include "tools/JobRunner.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

using namespace kestrove;

namespace {

QString makeNote(const QDir& folder)
{
    QImage note(900, 300, QImage::Format_RGB32);
    note.fill(Qt::white);
    QPainter painter(&note);
    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(note.rect(), Qt::AlignCenter, QStringLiteral("Many jobs at once"));
    painter.end();
    const QString path = folder.filePath(QStringLiteral("note.png"));
    note.save(path);
    return path;
}

QString makePicture(const QDir& folder)
{
    QImage picture(1600, 1200, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient ground(0, 0, 1600, 1200);
    ground.setColorAt(0, QColor(190, 200, 210));
    ground.setColorAt(1, QColor(220, 215, 200));
    painter.fillRect(picture.rect(), ground);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 40, 30));
    painter.drawEllipse(QPoint(800, 600), 380, 380);
    painter.end();
    const QString path = folder.filePath(QStringLiteral("subject.jpg"));
    picture.save(path, "JPG", 90);
    return path;
}

QString makeClip(const QDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin",  "-loglevel", "error", "-y",
                  "-f",        "lavfi",     "-i",    "testsrc2=size=1280x720:rate=30:duration=2",
                  "-f",        "lavfi",     "-i",    "sine=frequency=440:duration=2",
                  "-c:v",      "libx264",   "-b:v",  "20M",
                  "-pix_fmt",  "yuv420p",   "-c:a",  "aac",
                  "-shortest", path});
    ffmpeg.waitForFinished(120000);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    // The note is drawn with a font: a GUI application, with no screen needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KIND OUTDIR [JOBS] [PLACES]\n       %s heic-dir INPUT_DIR OUTDIR [PLACES]\n",
                     argv[0], argv[0]);
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const bool fromFolder = kind == QLatin1String("heic-dir");
    if (fromFolder && argc < 4) return 2;
    const QDir out(QString::fromLocal8Bit(argv[fromFolder ? 3 : 2]));
    const int count = !fromFolder && argc > 3 ? std::atoi(argv[3]) : 50;
    if (argc > 4) setHeavyWorkPlaces(std::atoi(argv[4]));
    QDir().mkpath(out.absolutePath());

    JobContext ctx;
    ctx.outputFolder = out.absolutePath();
    ctx.temporaryFolder = *ctx.outputFolder;
    ctx.downloadsFolder = *ctx.outputFolder;
    const Engines engines = defaultEngines();

    // Each job: its input and what it runs.
    using Job = std::function<QString()>;
    QList<Job> work;
    if (fromFolder) {
        const QDir input(QString::fromLocal8Bit(argv[2]));
        for (const QString& name : input.entryList(QDir::Files, QDir::Name))
            work << [&, file = input.filePath(name)] {
                return runOne(engines, ctx, file, Action::convert(ImageFormat::heic));
            };
    } else {
        const QString note = makeNote(out), picture = makePicture(out), clip = makeClip(out);
        const QList<Job> kinds{
            [&, note] { return textOf(engines, ctx, note, Action(Action::Kind::readText)); },
            [&, picture] { return runOne(engines, ctx, picture, Action(Action::Kind::removeBackground)); },
            [&, picture] { return runOne(engines, ctx, picture, Action::convert(ImageFormat::heic)); },
            [&, clip] { return runOne(engines, ctx, clip, Action::compressVideo(VideoSize::p720)); },
        };
        const QStringList names{"text", "cutout", "heic", "video"};
        const qsizetype which = names.indexOf(kind);
        if (which < 0 && kind != QLatin1String("mixed")) {
            std::fprintf(stderr, "unknown kind %s\n", argv[1]);
            return 2;
        }
        for (int i = 0; i < count; ++i) work << kinds.at(which >= 0 ? which : i % kinds.size());
    }

    QList<QFuture<QString>> jobs;
    QElapsedTimer clock;
    clock.start();
    // Each job's failure, or nothing.
    for (const Job& job : work)
        jobs << QtConcurrent::run(&jobThreads(), [job]() -> QString {
            try {
                job();
                return {};
            } catch (const std::exception& error) {
                return errorText(error);
            }
        });
    int failed = 0, finished = 0;
    for (QFuture<QString>& job : jobs) {
        job.waitForFinished();
        if (job.isFinished()) ++finished;
        const QString failure = job.result();
        if (failure.isEmpty()) continue;
        if (failed++ == 0) std::fprintf(stderr, "first failure: %s\n", qPrintable(failure));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s  jobs %lld  finished %d  failed %d  job threads %d  heavy places %d  peak %.0f MB  %.1f s\n",
                argv[1], static_cast<long long>(jobs.size()), finished, failed, jobThreads().maxThreadCount(),
                heavyWorkPlaces(), usage.ru_maxrss / 1024.0, clock.elapsed() / 1000.0);
    return failed == 0 ? 0 : 1;
}
