// Many heavy jobs at once, as a big drop or several drops start them: every picture of INPUT_DIR
// converted to HEIC, each as a job of its own on the app's thread pool. Prints the peak resident
// memory of the process and the time taken:
//   bench_jobs INPUT_DIR OUTDIR [PLACES]
// PLACES sets how many heavy jobs may run side by side (the pool's size: no limit at all);
// without it the app's own rule holds.
#include "tools/Engines.h"
#include "tools/JobRunner.h"
#include "tools/ToolError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace kestrove;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s INPUT_DIR OUTDIR [PLACES]\n", argv[0]);
        return 2;
    }
    if (argc > 3) setHeavyWorkPlaces(std::atoi(argv[3]));
    JobContext ctx;
    ctx.outputFolder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    ctx.temporaryFolder = *ctx.outputFolder;
    ctx.downloadsFolder = *ctx.outputFolder;
    const Engines engines = defaultEngines();
    const QDir input(QString::fromLocal8Bit(argv[1]));
    QList<QFuture<QString>> jobs;
    QElapsedTimer clock;
    clock.start();
    for (const QString& name : input.entryList(QDir::Files, QDir::Name))
        jobs << QtConcurrent::run(QThreadPool::globalInstance(), [&, file = input.filePath(name)] {
            return runOne(engines, ctx, file, Action::convert(ImageFormat::heic));
        });
    int failed = 0;
    for (QFuture<QString>& job : jobs) {
        try {
            job.waitForFinished();
        } catch (const std::exception&) {
            ++failed;
        }
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("jobs %lld  failed %d  pool %d  heavy places %d  peak %.0f MB  %.1f s\n", static_cast<long long>(jobs.size()),
                failed, QThreadPool::globalInstance()->maxThreadCount(), heavyWorkPlaces(), usage.ru_maxrss / 1024.0,
                clock.elapsed() / 1000.0);
    return failed == 0 ? 0 : 1;
}
