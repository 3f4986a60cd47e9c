#include "recipes/RecipeRunner.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/PlatformError.h"
#include "platform/files/FileSystem.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kestrove {

namespace {

// A new folder for one run's intermediate files, which are the user's pictures and papers: only
// the user may enter it, whatever the umask. Throws PlatformError with the system's text.
QString makePrivateFolder(const JobContext& ctx)
{
    const QString folder = tempURL(ctx, QString());
    QDir().mkpath(ctx.temporaryFolder);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw PlatformError(QString::fromLocal8Bit(std::strerror(errno)));
    return folder;
}

// Removes the work folder however the run ends.
class WorkFolder {
public:
    explicit WorkFolder(const JobContext& ctx) : path_(makePrivateFolder(ctx)) {}
    ~WorkFolder() { removeWorkFolder(path_); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

bool isFolder(const std::optional<QString>& path)
{
    return path && QDir::isAbsolutePath(*path) && QFileInfo(*path).isDir();
}

// The folder that receives the result: the recipe's own, the saving folder, Downloads for a
// received file, or the dropped file's folder; a chosen folder that is gone or is no folder
// is passed over rather than failing a finished run at its last move.
QString resultFolder(const JobContext& ctx, const Recipe& recipe, const QString& file)
{
    if (isFolder(recipe.folder)) return QDir::cleanPath(*recipe.folder);
    if (isFolder(ctx.savingFolder)) return QDir::cleanPath(*ctx.savingFolder);
    if (isTemporaryDrop(file, ctx.temporaryFolder)) {
        QDir().mkpath(ctx.downloadsFolder);
        return ctx.downloadsFolder;
    }
    return QFileInfo(file).absolutePath();
}

// Which step of how many runs, for the busy card.
QString stepText(int step, int count)
{
    return format(localize("Step %d of %d"), step, count);
}

// A step's own progress (a share such as "40 %") reported after the step it belongs to.
std::function<void(const QString&)> stepProgress(const std::function<void(const QString&)>& report, int step, int count)
{
    if (!report) return {};
    return [report, step, count](const QString& share) {
        report(share.isEmpty() ? stepText(step, count) : format(localize("Step %d of %d, %@"), step, count, share));
    };
}

} // namespace

void removeWorkFolder(const QString& folder)
{
    platform::removeTree(folder);
}

QStringList skipTexts()
{
    return {nothingToDoText(NothingToDo::alreadySmall), nothingToDoText(NothingToDo::alreadyUnderSize),
            nothingToDoText(NothingToDo::alreadySearchable)};
}

QString runRecipe(const StepTools& tools, const JobContext& ctx, const Recipe& recipe, const QString& file)
{
    if (recipe.steps.isEmpty()) throw ToolError(localize("This recipe has no steps yet"));

    const WorkFolder work(ctx);
    const QString fileName = QFileInfo(file).fileName();
    const platform::Placed copied = platform::copyToFreeName(
        file, work.path(), [&fileName](int counter) { return counter == 1 ? fileName : QString(); });
    if (copied.outcome != platform::MoveOutcome::moved) throw PlatformError(copied.error);
    const QString start = copied.path;

    QString current = start;
    JobContext stepCtx = ctx;
    stepCtx.outputFolder = work.path();
    const auto count = static_cast<int>(recipe.steps.size());
    for (int i = 0; i < count; ++i) {
        const RecipeStep& step = recipe.steps[i];
        if (ctx.progress) ctx.progress(stepText(i + 1, count));
        stepCtx.progress = stepProgress(ctx.progress, i + 1, count);
        // Picture steps in a row share one decode and one encode: each step's own encode
        // would lose a little more of the picture.
        int row = 0;
        while (tools.pictureSteps && i + row < count && isPictureStep(recipe.steps[i + row].kind)) ++row;
        if (row > 1) {
            const std::optional<QString> result = tools.pictureSteps(stepCtx, current, recipe.steps.mid(i, row));
            if (result) {
                current = *result;
                i += row - 1;
                continue;
            }
        }
        try {
            current = runRecipeStep(tools, stepCtx, step, current);
        } catch (const ToolError& error) {
            if (error.reason() != NothingToDo::no) continue;
            throw;
        }
        // Pictures of pages and a GIF are no longer what the later steps were made for.
        if (step.kind == RecipeStep::Kind::pictures || step.kind == RecipeStep::Kind::gif) break;
    }
    if (current == start) throw ToolError(localize("Nothing needed changing"));

    // Named after the dropped file, not after the steps' own suffixes in the work folder.
    QString stem = splitFileName(fileName).stem;
    if (recipe.namesFile) stem += u' ' + localize(recipe.name).replace(u'/', u'-');
    // A folder of pictures keeps its whole name: what follows a dot in it is no extension.
    const QString extension =
        QFileInfo(current).isDir() ? QString() : splitFileName(QFileInfo(current).fileName()).extension;
    const QString dotExtension = extension.isEmpty() ? QString() : u'.' + extension;
    const platform::Placed placed =
        platform::moveToFreeName(current, resultFolder(ctx, recipe, file), [&](int counter) {
            return counter == 1 ? stem + dotExtension : stem + u' ' + QString::number(counter) + dotExtension;
        });
    if (placed.outcome != platform::MoveOutcome::moved) throw PlatformError(placed.error);
    return placed.path;
}

} // namespace kestrove
