/*
 * Turns what an editor holds into saved files. The picture jobs pass changePicture a drawing step,
 * which it runs between decoding and writing; the page jobs call the PDF functions directly. The
 * work on one file throws on failure, and runEach gathers the paths and failures into one
 * JobResult.
 */
#include "tools/EditorJobs.h"

#include "tools/JobRunner.h"
#include "tools/PdfPages.h"
#include "tools/Pictures.h"
#include "tools/Placement.h"

namespace kestrove {

QString changePicture(const JobContext& ctx, const QString& file, const QString& suffix, const PictureChange& change)
{
    const LoadedPicture loaded = loadPicture(file);
    const QImage changed = change(loaded.image);
    const QString temp = writeImage(ctx, changed, loaded.format, 0.92);
    return placeResult(ctx, temp, file, suffix);
}

JobResult annotateJob(const JobContext& ctx, const QStringList& files, const QList<Mark>& marks)
{
    return runEach(files, [&](const QString& file) {
        // The inner function holds marks by reference, which is enough because changePicture calls
        // it before returning and does not keep it.
        return changePicture(ctx, file, QStringLiteral(" annotated"),
                             [&](const QImage& picture) { return renderMarks(picture, marks); });
    });
}

JobResult backdropJob(const JobContext& ctx, const QStringList& files, const Backdrop& backdrop)
{
    return runEach(files, [&](const QString& file) {
        return changePicture(ctx, file, QStringLiteral(" background"),
                             [&](const QImage& picture) { return renderBackdrop(picture, backdrop); });
    });
}

JobResult extractPagesJob(const JobContext& ctx, const QStringList& files, const QList<int>& pages)
{
    return runEach(files, [&](const QString& file) { return extractPages(ctx, file, pages); });
}

JobResult organizePagesJob(const JobContext& ctx, const QStringList& files, const QList<PageEdit>& edits)
{
    return runEach(files, [&](const QString& file) { return organizePages(ctx, file, edits); });
}

} // namespace kestrove
