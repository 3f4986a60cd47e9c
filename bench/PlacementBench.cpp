// Placing finished results into one folder: every result claims its name with a no-replace
// rename, so a folder that fills up with one base name costs a rename per taken number.
#include "tools/JobContext.h"
#include "tools/Placement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using kestrove::JobContext;

void writeFile(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("result");
}

struct World {
    QTemporaryDir root;
    JobContext ctx;
    QString results;
    World()
    {
        ctx.temporaryFolder = root.filePath("tmp");
        ctx.downloadsFolder = root.filePath("Downloads");
        results = root.filePath("Results");
        for (const QString& dir : {ctx.temporaryFolder, ctx.downloadsFolder, results, root.filePath("files")})
            QDir().mkpath(dir);
        ctx.savingFolder = results;
    }
};

// 1000 results of 1000 different originals: one rename each.
void placeDistinctNames(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        World world;
        QStringList temps;
        for (int i = 0; i < 1000; ++i) {
            temps << kestrove::tempURL(world.ctx, "jpg");
            writeFile(temps.last());
        }
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(kestrove::placeResult(
                world.ctx, temps[i], world.root.filePath(QStringLiteral("files/p%1.png").arg(i)), ""));
        state.PauseTiming();
        world.root.remove();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// 999 results of the same original, then one more: the counter climbs to 999 in the saving
// folder (about half a million refused renames in all) and the last goes on to the next folder.
void placeSameName(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        World world;
        QStringList temps;
        for (int i = 0; i < 1000; ++i) {
            temps << kestrove::tempURL(world.ctx, "jpg");
            writeFile(temps.last());
        }
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(
                kestrove::placeResult(world.ctx, temps[i], world.root.filePath("files/photo.png"), ""));
        state.PauseTiming();
        world.root.remove();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

BENCHMARK(placeDistinctNames)->Unit(benchmark::kMillisecond);
BENCHMARK(placeSameName)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
