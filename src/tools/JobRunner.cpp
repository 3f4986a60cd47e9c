#include "tools/JobRunner.h"

#include "core/Texts.h"
#include "platform/system/Memory.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"
#include "tools/ToolTable.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <future>
#include <optional>

namespace kestrove {

namespace {

QThreadPool* poolOfThisThread();

// Heavy work runs on threads of its own, as many as there are places: the job's thread waits
// for it. Threads, not only a count, because each thread that has run an encoder keeps the
// memory allocator's arena it grew, and a few threads keep a few arenas.
class HeavyWork {
public:
    HeavyWork() { pool_.setMaxThreadCount(defaultPlaces()); }

    static int defaultPlaces()
    {
        const int byThreads = std::max(1, QThread::idealThreadCount() / 4);
        const qint64 memory = platform::physicalMemoryBytes();
        const int byMemory = memory > 0 ? int(std::max<qint64>(1, memory / (qint64(2) << 30))) : byThreads;
        return std::max(1, std::min(byThreads, byMemory));
    }

    int places() const { return pool_.maxThreadCount(); }
    void setPlaces(int places) { pool_.setMaxThreadCount(std::max(1, places)); }

    template <typename Work>
    QString run(Work&& work)
    {
        // Waited for through a promise: a QFuture's wait would run a queued task on the waiting
        // thread itself, past the limit.
        std::promise<QString> done;
        std::future<QString> result = done.get_future();
        pool_.start([&] {
            try {
                done.set_value(work());
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        // A job waiting for a place gives its pool's thread up meanwhile: light jobs queued
        // behind it start, and on Qt's global pool so do QPainter's helpers, which the heavy
        // work in the places waits for.
        QThreadPool* caller = poolOfThisThread();
        if (caller) caller->releaseThread();
        result.wait();
        if (caller) caller->reserveThread();
        return result.get();
    }

private:
    QThreadPool pool_;
};

// The pool whose thread runs the caller, of those a job can run on.
QThreadPool* poolOfThisThread()
{
    const QThread* here = QThread::currentThread();
    for (QThreadPool* pool : {&jobThreads(), QThreadPool::globalInstance()})
        if (pool->contains(here)) return pool;
    return nullptr;
}

HeavyWork& heavyWork()
{
    static HeavyWork gate;
    return gate;
}

// Runs the work where its weight says: a light job on its own thread, a heavy one in a place.
template <typename Work>
QString weighed(JobWeight weight, Work&& work)
{
    return weight == JobWeight::heavy ? heavyWork().run(std::forward<Work>(work)) : work();
}

} // namespace

QThreadPool& jobThreads()
{
    static QThreadPool pool;
    return pool;
}

int heavyWorkPlaces()
{
    return heavyWork().places();
}
void setHeavyWorkPlaces(int places)
{
    heavyWork().setPlaces(places);
}

JobWeight weightOf(const Action& action)
{
    // A HEIC result is heavy whichever tool makes it; the table says it for the others.
    if (action.kind() == Action::Kind::convert && action.imageFormat() == ImageFormat::heic) return JobWeight::heavy;
    return toolOf(action.kind()).weight;
}

namespace {

// The tool's work on the files: the shell's own, or the engine of the action's kind.
QString workOn(const Engines& engines, const Tool& tool, const JobContext& ctx, const QStringList& files,
               const Action& action)
{
    if (tool.work) return tool.work(ctx, files, action);
    return runEngine(engines, ctx, files, action);
}

QString runOneHere(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action)
{
    const Tool& tool = toolOf(action.kind());
    if (tool.run != ToolRun::engine || tool.several || !hasWork(tool))
        throw ToolError(localize("This file can't be read"));
    return workOn(engines, tool, ctx, {file}, action);
}

} // namespace

QString runOne(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action)
{
    return weighed(weightOf(action), [&] { return runOneHere(engines, ctx, file, action); });
}

JobResult runEach(const QStringList& files, const FileWork& work)
{
    JobResult result;
    for (const QString& file : files) {
        try {
            const QString output = work(file);
            result.outputs << output;
            recordIdentities(result.identities, {output});
            result.before += fileSize(file);
            result.after += resultSize(output);
        } catch (const std::exception& error) {
            result.failures << errorText(error);
        } catch (...) {
            result.failures << localize("This file can't be read");
        }
    }
    return result;
}

bool isGroupAction(const Action& action)
{
    const Tool& tool = toolOf(action.kind());
    return tool.run == ToolRun::engine && tool.several && hasWork(tool);
}

JobResult runGroup(const Engines& engines, const JobContext& ctx, const Action& action, const QStringList& files)
{
    if (!isGroupAction(action))
        return runEach(files, [&](const QString& file) { return runOne(engines, ctx, file, action); });

    JobResult result;
    try {
        result.outputs << weighed(weightOf(action),
                                  [&] { return workOn(engines, toolOf(action.kind()), ctx, files, action); });
    } catch (const std::exception& error) {
        result.failures << errorText(error);
    } catch (...) {
        result.failures << localize("This file can't be read");
    }
    recordIdentities(result.identities, result.outputs);
    return result;
}

QString textOf(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action)
{
    return weighed(weightOf(action), [&] {
        const Tool& tool = toolOf(action.kind());
        if (tool.run == ToolRun::copy && hasWork(tool)) return workOn(engines, tool, ctx, {file}, action);
        return runEngine(engines, ctx, {file}, Action(Action::Kind::pdfText));
    });
}

} // namespace kestrove
