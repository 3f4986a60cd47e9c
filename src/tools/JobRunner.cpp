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

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <exception>
#include <optional>

namespace kestrove {

namespace {

// A counting gate whose size can change while jobs wait at it.
class HeavyWork {
public:
    HeavyWork() : places_(defaultPlaces()) {}

    static int defaultPlaces()
    {
        const int byThreads = std::max(1, QThread::idealThreadCount() / 4);
        const qint64 memory = platform::physicalMemoryBytes();
        const int byMemory = memory > 0 ? int(std::max<qint64>(1, memory / (qint64(2) << 30))) : byThreads;
        return std::max(1, std::min(byThreads, byMemory));
    }

    void take()
    {
        std::unique_lock lock(mutex_);
        free_.wait(lock, [this] { return used_ < places_; });
        ++used_;
    }
    void give()
    {
        {
            std::lock_guard lock(mutex_);
            --used_;
        }
        free_.notify_one();
    }
    int places()
    {
        std::lock_guard lock(mutex_);
        return places_;
    }
    void setPlaces(int places)
    {
        {
            std::lock_guard lock(mutex_);
            places_ = std::max(1, places);
        }
        free_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    int places_;
    int used_ = 0;
};

HeavyWork& heavyWork()
{
    static HeavyWork gate;
    return gate;
}

// Holds a place for the life of one heavy job; a light job holds none.
class WorkPlace {
public:
    explicit WorkPlace(JobWeight weight) : held_(weight == JobWeight::heavy)
    {
        if (held_) heavyWork().take();
    }
    ~WorkPlace()
    {
        if (held_) heavyWork().give();
    }
    WorkPlace(const WorkPlace&) = delete;
    WorkPlace& operator=(const WorkPlace&) = delete;

private:
    bool held_;
};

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

QString runOne(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action)
{
    using Kind = Action::Kind;
    const WorkPlace place(weightOf(action));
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

JobResult runEach(const QStringList& files, const FileWork& work)
{
    JobResult result;
    for (const QString& file : files) {
        try {
            const QString output = work(file);
            result.outputs << output;
            recordIdentities(result.identities, {output});
            result.before += fileSize(file);
            result.after += fileSize(output);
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
        const WorkPlace place(weightOf(action));
        switch (action.kind()) {
        case Action::Kind::mergePDF: result.outputs << engines.mergePDFs(ctx, files); break;
        case Action::Kind::imagesToPDF: result.outputs << engines.imagesToPDF(ctx, files); break;
        default: result.outputs << engines.joinMedia(ctx, files); break;
        }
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
    const WorkPlace place(weightOf(action));
    switch (action.kind()) {
    case Action::Kind::readCode: return engines.readCode(ctx, file);
    case Action::Kind::readText: return engines.readText(ctx, file);
    default: return engines.pdfText(ctx, file);
    }
}

} // namespace kestrove
