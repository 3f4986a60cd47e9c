#include "tools/JobRunner.h"

#include "core/Texts.h"
#include "tools/FileOperations.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <exception>
#include <optional>

namespace kestrove {

namespace {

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

QString runOne(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action)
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

JobResult runEach(const QStringList& files, const FileWork& work)
{
    JobResult result;
    for (const QString& file : files) {
        try {
            const QString output = work(file);
            result.outputs << output;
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
    return result;
}

QString textOf(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action)
{
    switch (action.kind()) {
    case Action::Kind::readCode: return engines.readCode(ctx, file);
    case Action::Kind::readText: return engines.readText(ctx, file);
    default: return engines.pdfText(ctx, file);
    }
}

} // namespace kestrove
