#include "tools/JobRunner.h"

#include "core/Texts.h"
#include "platform/system/Memory.h"
#include "tools/FileOperations.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <future>
#include <optional>

namespace kestrove {

namespace {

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
        pool_.start([&] {
            try {
                done.set_value(work());
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        return done.get_future().get();
    }

private:
    QThreadPool pool_;
};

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

QString duplicate(const JobContext& ctx, const QString& file)
{
    const bool received = isTemporaryDrop(file, ctx.temporaryFolder);
    const QString folder = received ? ctx.downloadsFolder : QFileInfo(file).absolutePath();
    if (received) QDir().mkpath(folder);
    const JobResult copied = copyFiles({file}, folder);
    if (!copied.failures.isEmpty()) throw ToolError(copied.failures.first());
    return copied.outputs.first();
}

} // namespace

int heavyWorkPlaces() { return heavyWork().places(); }
void setHeavyWorkPlaces(int places) { heavyWork().setPlaces(places); }

JobWeight weightOf(const Action& action)
{
    using Kind = Action::Kind;
    switch (action.kind()) {
    case Kind::convert: return action.imageFormat() == ImageFormat::heic ? JobWeight::heavy : JobWeight::light;
    // A compressed picture may come out as HEIC.
    case Kind::compressImage:
    case Kind::compressVideo:
    case Kind::convertVideo:
    case Kind::speed:
    case Kind::removeSound:
    case Kind::gif:
    case Kind::joinMedia:
    case Kind::removeBackground:
    case Kind::searchable:
    case Kind::readText: return JobWeight::heavy;
    default: return JobWeight::light;
    }
}

namespace {

QString runOneHere(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action)
{
    using Kind = Action::Kind;
    switch (action.kind()) {
    case Kind::convert: return engines.convertImage(ctx, file, action.imageFormat());
    case Kind::compressImage: return engines.compressImage(ctx, file, action.imageQuality());
    case Kind::compressVideo: return engines.compressVideo(ctx, file, action.videoSize());
    case Kind::pdfTo: return engines.extractPdfText(ctx, file, action.docFormat());
    case Kind::document: return engines.convertDocument(ctx, file, action.docFormat());
    case Kind::speed: return engines.changeSpeed(ctx, file, action.mediaSpeed());
    case Kind::compressAudio: return engines.compressAudio(ctx, file, action.audioSize());
    case Kind::convertVideo: return engines.convertVideo(ctx, file, action.videoFormat());
    case Kind::convertAudio: return engines.convertAudio(ctx, file, action.audioFormat());
    case Kind::removeBackground: return engines.removeBackground(ctx, file);
    case Kind::compressPDF: return engines.compressPDF(ctx, file);
    case Kind::gif: return engines.makeGIF(ctx, file);
    case Kind::pageNumbers: return engines.numberPages(ctx, file);
    case Kind::searchable: return engines.makeSearchable(ctx, file);
    case Kind::duplicate: return duplicate(ctx, file);
    case Kind::pagesToImages: return engines.pagesToImages(ctx, file);
    case Kind::removeSound: return engines.removeSound(ctx, file);
    case Kind::extractSound: return engines.extractSound(ctx, file);
    default: throw ToolError(localize("This file can't be read"));
    }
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
    using Kind = Action::Kind;
    return action.kind() == Kind::mergePDF || action.kind() == Kind::imagesToPDF || action.kind() == Kind::joinMedia;
}

JobResult runGroup(const Engines& engines, const JobContext& ctx, const Action& action, const QStringList& files)
{
    if (!isGroupAction(action))
        return runEach(files, [&](const QString& file) { return runOne(engines, ctx, file, action); });

    JobResult result;
    try {
        result.outputs << weighed(weightOf(action), [&] {
            switch (action.kind()) {
            case Action::Kind::mergePDF: return engines.mergePDFs(ctx, files);
            case Action::Kind::imagesToPDF: return engines.imagesToPDF(ctx, files);
            default: return engines.joinMedia(ctx, files);
            }
        });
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
        switch (action.kind()) {
        case Action::Kind::readCode: return engines.readCode(ctx, file);
        case Action::Kind::readText: return engines.readText(ctx, file);
        default: return engines.pdfText(ctx, file);
        }
    });
}

} // namespace kestrove
