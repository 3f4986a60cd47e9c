// The housekeeping windows' own work on large folders: planning and organizing a Downloads
// folder of 10,000 files, and measuring an app's leftovers when one of them holds 100,000.
#include "editors/AppRemover.h"
#include "editors/Organizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The index is i % 10 in fillDownloads, so the array and that 10 must keep the same length; 10,000
// files come out as 1,000 of each extension.
const char* const kinds[] = {"png", "pdf", "mp4", "mp3", "txt", "zip", "deb", "bin", "docx", "jpg"};

void fillDownloads(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("/file %1.%2").arg(i).arg(QString::fromLatin1(kinds[i % 10])));
        if (f.open(QIODevice::WriteOnly)) f.write("x");
    }
}

void makePlanOf10000Files(benchmark::State& state)
{
    // The folder is filled once, before the timed loop, and each iteration plans the same files.
    QTemporaryDir root;
    fillDownloads(root.filePath("Downloads"), 10000);
    for (auto _ : state) benchmark::DoNotOptimize(kestrove::Organizer::makePlan(root.filePath("Downloads")));
}

void organize10000Files(benchmark::State& state)
{
    using kestrove::Organizer::allGroups;
    const QSet<kestrove::Organizer::Group> every(allGroups.begin(), allGroups.end());
    for (auto _ : state) {
        // Organizing uses up its input, so each iteration needs a fresh folder, made while the
        // clock is stopped.
        state.PauseTiming();
        QTemporaryDir root;
        fillDownloads(root.filePath("Downloads"), 10000);
        state.ResumeTiming();
        const QString downloads = root.filePath("Downloads");
        // The plan is made inside the timed part, so this figure covers planning and organizing
        // together.
        benchmark::DoNotOptimize(
            kestrove::Organizer::organize(downloads, kestrove::Organizer::makePlan(downloads), every));
        // The folder is deleted here with the clock stopped; left to the destructor, which runs
        // after ResumeTiming, the deletion would be timed.
        state.PauseTiming();
        root.remove();
        state.ResumeTiming();
    }
}

void findLeftoversOf100000Files(benchmark::State& state)
{
    QTemporaryDir root;
    const kestrove::LeftoverPlaces places = kestrove::LeftoverPlaces::inside(root.filePath("home"));
    const QString cache = places.cache + QStringLiteral("/org.example.Big");
    // 100 folders of 1,000 files of 6 bytes each: 100,000 files, 600,000 bytes in all.
    for (int folder = 0; folder < 100; ++folder) {
        const QString dir = cache + QStringLiteral("/%1").arg(folder);
        QDir().mkpath(dir);
        for (int i = 0; i < 1000; ++i) {
            QFile f(dir + QStringLiteral("/%1").arg(i));
            if (f.open(QIODevice::WriteOnly)) f.write("cached");
        }
    }
    kestrove::RemovableApp app;
    // The id is the same text as the folder's name under places.cache, which ties the files made
    // above to this app.
    app.id = QStringLiteral("org.example.Big");
    app.name = QStringLiteral("Big");
    app.items = {cache}; // any item will do for the app's own entry
    for (auto _ : state) benchmark::DoNotOptimize(kestrove::findLeftovers(app, places));
}

} // namespace

BENCHMARK(makePlanOf10000Files)->Unit(benchmark::kMillisecond);
// The count is fixed because the library otherwise chooses it from timed work alone, and would
// repeat the untimed filling of 10,000 files many more times.
BENCHMARK(organize10000Files)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(findLeftoversOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
