/*
 * Turns chosen actions, drops, hot keys and settings into work. Most paths meet in runAction,
 * which finds the action's row in the tool table and starts a job, opens an editor, copies, or
 * goes on to runSystemAction. A drop passes through handleDrop first, which sees to it that there
 * are paths to run on; promised files take a detour through a delivery and promisesArrived. Work
 * that finishes later holds a QPointer to its target and does nothing once that is gone, and
 * failures are told through card_.
 */
#include "app/Dispatch.h"

#include "app/Inbox.h"
#include "app/JobCompletion.h"
#include "app/PromiseDelivery.h"
#include "core/Modifiers.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "tools/FileOperations.h"
#include "tools/JobRunner.h"
#include "tools/ToolError.h"
#include "tools/ToolTable.h"

#include <QFileInfo>
#include <QPointer>

#include <chrono>

namespace kestrove {

namespace {

using namespace std::chrono_literals;

// Only these four bits hold up afterModifiersReleased; whatever else heldModifiers() reports is
// masked out.
constexpr quint64 anyModifier = modifier::shift | modifier::control | modifier::option | modifier::command;

} // namespace

// Members are built in the order the class declares them, so services_ has to stay ahead of the
// parts built from it, and card_ ahead of jobs_ and status_. The parts are given the member, not
// the parameter, which has been moved from by then; DialSession keeps a reference to it.
// services_.card is dereferenced here and must not be null.
Dispatch::Dispatch(ShellServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      card_(*services_.card),
      jobs_(services_, card_),
      dial_(services_),
      status_(services_, card_, jobs_)
{
    // Filled in when the caller gave none, so that handleDrop can call it without a check.
    if (!services_.makeInboxFolder) services_.makeInboxFolder = [] { return kestrove::makeInboxFolder(); };
    connect(&dial_, &DialSession::actionChosen, this, &Dispatch::runAction);
}

void Dispatch::openWindow(const std::function<void()>& window)
{
    if (window)
        window();
    else
        card_.showNotAvailable();
}

void Dispatch::runAction(const JobRequest& request)
{
    const Tool& tool = toolOf(request.action.kind());
    switch (tool.run) {
    case ToolRun::engine: {
        // The body runs on a worker, so it captures its own copies of the engines, action and
        // files and touches neither this object nor the caller's request.
        const Engines engines = services_.engines;
        const Action action = request.action;
        const QStringList files = request.files;
        jobs_.startJob(
            request, [engines, action, files](const JobContext& ctx) { return runGroup(engines, ctx, action, files); });
        return;
    }
    case ToolRun::recipe: runRecipeJob(request); return;
    case ToolRun::editor: {
        card_.hide();
        QPointer<JobLauncher> jobs(&jobs_);
        // The editor may call this long after runAction has returned, so the request is captured
        // by value and the launcher through a QPointer. The job is whatever body the editor hands
        // over.
        const auto done = [jobs, request](JobBody body) {
            if (JobLauncher* launcher = jobs.data()) launcher->startJob(request, std::move(body));
        };
        // A shell without editors and an editor that returns false end the same way, with the
        // card. The order of the test matters, since calling an empty std::function throws.
        if (!services_.openEditor || !services_.openEditor(request.action, request.files, done))
            card_.showNotAvailable();
        return;
    }
    case ToolRun::copy:
        // Both kinds of copy share this row type, and hasWork tells them apart: with work the text
        // of the files is copied, without it their paths.
        if (hasWork(tool))
            jobs_.copyTextOfFiles(request);
        else
            jobs_.copyPaths(request);
        return;
    case ToolRun::system: runSystemAction(request); return;
    }
}

void Dispatch::runSystemAction(const JobRequest& request)
{
    using K = Action::Kind;
    const Action& action = request.action;
    QPointer<Dispatch> self(this);
    switch (action.kind()) {
    case K::moveTo:
    case K::copyTo: moveOrCopy(request); return;
    case K::airDrop: sendToNearbyDevice(request.files); return;
    case K::float_:
        card_.hide();
        if (services_.windows.shelf)
            services_.windows.shelf(request.files);
        else
            card_.showNotAvailable();
        return;
    case K::clipboard: openWindow(services_.windows.clipboard); return;
    case K::music: openWindow(services_.windows.music); return;
    case K::focus: toggleFocus(); return;
    case K::terminal:
        // Only the first file decides where the terminal opens; the others are ignored. Without
        // files the action ends with no card.
        if (request.files.isEmpty()) return;
        if (!services_.tools) return card_.showNotAvailable();
        if (!services_.tools->openTerminal(request.files.first()))
            card_.showError(localize("No terminal program could be started"));
        return;
    case K::mute: toggleMute(); return;
    case K::darkMode: runDarkModeToggle(); return;
    // The quick keys are modifiers and may still be down when a slice is chosen, so this action
    // and the four after it wait until they are up. The wait can span several timers, hence the
    // test of self when the work finally runs.
    case K::keyLock:
        afterModifiersReleased([self] {
            if (Dispatch* d = self.data()) d->lockKeyboard();
        });
        return;
    case K::missionControl:
        afterModifiersReleased([self] {
            if (Dispatch* d = self.data()) d->openMissionControl();
        });
        return;
    case K::displayOff:
        afterModifiersReleased([self] {
            if (Dispatch* d = self.data()) d->sleepDisplay();
        });
        return;
    case K::emoji:
        afterModifiersReleased([self] {
            if (Dispatch* d = self.data()) d->openCharacterPalette();
        });
        return;
    case K::screenshot: {
        const ShotKind kind = action.shotKind();
        afterModifiersReleased([self, kind] {
            if (Dispatch* d = self.data()) d->requestScreenshot(kind);
        });
        return;
    }
    case K::pickColour: startColourPicker(); return;
    case K::awake: startKeepAwake(action.hours()); return;
    case K::awakeLid: awakeWithLidClosed(); return;
    case K::awakeOff: stopKeepAwake(); return;
    case K::chooseFiles: dial_.openFileChooser(); return;
    case K::downloads: openDownloads(); return;
    default:
        // "More" opens its ring in the dial itself; every other kind runs by its own row.
        return;
    }
}

void Dispatch::moveOrCopy(const JobRequest& request)
{
    card_.hide();
    const bool moving = request.action.kind() == Action::Kind::moveTo;
    const QStringList files = request.files;
    // The chooser starts where the files are.
    const QString from = files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath();
    const std::optional<QString> folder =
        services_.desktop->chooseFolder(moving ? localize("Move here") : localize("Copy here"), from);
    // No folder, or an empty path, ends the action with no job and no card.
    if (!folder || folder->isEmpty()) return;
    const QString target = *folder;
    // Moving goes file by file through applyEach, while copyFiles takes the whole list at once.
    // Both bodies own copies of files and target; the inner lambda may refer to target because it
    // is used only while the body runs.
    if (moving)
        jobs_.startJob(request, [files, target](const JobContext&) {
            return applyEach(files, [&target](const QString& file) { return moveInto(file, target); });
        });
    else
        jobs_.startJob(request, [files, target](const JobContext&) { return copyFiles(files, target); });
}

void Dispatch::runRecipeJob(const JobRequest& request)
{
    const QList<Recipe>& recipes = services_.settings->prefs().recipes;
    // The recipe is looked up by its id at the moment it runs, so one that has left the settings
    // since is dropped without a card.
    const auto found = std::find_if(recipes.cbegin(), recipes.cend(),
                                    [&](const Recipe& r) { return r.id == request.action.recipeId(); });
    if (found == recipes.cend()) return;
    if (!services_.runRecipe) return card_.showNotAvailable(); // the recipe runner
    // Runner and recipe are copied before the job starts, because found points into the settings'
    // own list, which can change while the worker is busy.
    const RecipeRunner runner = services_.runRecipe;
    const Recipe recipe = *found;
    const QStringList files = request.files;
    jobs_.startJob(request, [runner, recipe, files](const JobContext& ctx) {
        return runEach(files, [&](const QString& file) { return runner(ctx, file, recipe); });
    });
}

void Dispatch::openDownloads()
{
    const QString folder = services_.desktop->downloadsFolder();
    // Without a Downloads folder nothing opens and no card says so.
    if (!folder.isEmpty()) services_.desktop->openFolder(folder, card_.folderOpened());
}

void Dispatch::toggleFocus()
{
    if (!services_.focus) return card_.showNotAvailable();
    // start() returns nothing when focus came on, or the text of its refusal for the error card.
    // The status is refreshed after a refusal too, but not when there is no focus service at all.
    if (services_.focus->isOn()) {
        services_.focus->stop();
    } else if (const std::optional<QString> refused = services_.focus->start()) {
        card_.showError(*refused);
    }
    status_.changed();
}

void Dispatch::takeDrop(const DropContent& content, const Action& action)
{
    services_.dial->closeDial();
    handleDrop(content, action);
}

// Content comes as files, promises or a raw image. Files must be dealt with first and return,
// since the folder and the receiving card below are only for content that has no path yet.
void Dispatch::handleDrop(const DropContent& content, const Action& action)
{
    if (const QStringList* files = content.files()) {
        // A file whose name is not UTF-8 can't be reached by name; a tool that reads its content
        // gets it through a stand-in in the inbox. A tool that is about the file's place (move,
        // rename, its path) would only reach the stand-in, so it keeps the name that can't be
        // read.
        const Tool& tool = toolOf(action.kind());
        const bool reads = ((tool.run == ToolRun::engine || tool.run == ToolRun::copy) && hasWork(tool)) ||
                           tool.run == ToolRun::recipe;
        // The third field is true in each request made from a drop. The fourth marks a partial
        // delivery, which can't occur with files that are already there.
        if (content.bytesOfNames.isEmpty() || !reads) return runAction({action, *files, true, false});
        QStringList standing;
        try {
            standing = standInsForDrop(*files, content.bytesOfNames, services_.makeInboxFolder());
        } catch (const std::exception& error) {
            return card_.showError(errorText(error));
        }
        return runAction({action, standing, true, false});
    }

    QString folder;
    try {
        // Paths of received files must outlive the inbox, so those go to Downloads when there is one.
        if (action.kind() == Action::Kind::copyPath) folder = services_.desktop->downloadsFolder();
        // Still empty here for every action but copyPath, and for copyPath when there is no
        // Downloads folder. Making the folder may throw, and then the drop ends with the error
        // card.
        if (folder.isEmpty()) folder = services_.makeInboxFolder();
    } catch (const std::exception& error) {
        return card_.showError(errorText(error));
    }
    // Shown only once there is a folder, so a failure above isn't preceded by a card that promises
    // files.
    card_.show(receivingCard(itemCount(content)));

    if (const DropContent::Promises* promises = content.promises()) {
        QPointer<Dispatch> self(this);
        // Copied out of content, which is only borrowed for this call, while the delivery ends
        // later. The fallback picture and the folder go to deliveryFinished along with the result,
        // and its outcome reaches promisesArrived if this object still lives.
        const std::optional<RawImage> fallback = promises->fallback;
        PromiseDelivery::make(
            promises->receivers, folder,
            [self, fallback, folder, action](const QStringList& paths, const std::optional<QString>& error) {
                deliveryFinished(paths, error, fallback, folder,
                                 [self, action](const QStringList& arrived, const std::optional<QString>& failure) {
                                     if (Dispatch* d = self.data()) d->promisesArrived(arrived, failure, action);
                                 });
            })
            ->startDelivery();
        return;
    }
    if (const RawImage* image = content.image()) {
        QString saved;
        try {
            // The picture becomes a file first, so the action gets a path as it would from any
            // other drop.
            saved = saveRawImage(*image, folder);
        } catch (const std::exception& error) {
            return card_.showError(errorText(error));
        }
        runAction({action, {saved}, true, false});
    }
}

void Dispatch::promisesArrived(const QStringList& files, const std::optional<QString>& error, const Action& action)
{
    // Two files and an error give true through the second test, and the action runs on the two,
    // marked partial. No files and no error also run, with an empty list. The else branch is
    // reached only with an error set, so reading it there is valid.
    if (!error || !files.isEmpty())
        runAction({action, files, true, error.has_value()});
    else
        card_.showError(*error);
}

void Dispatch::handleHotAction(HotAction action)
{
    // While the keyboard lock is on, hot keys are ignored, the quick dial's included.
    if (services_.keys && services_.keys->isOn()) return;
    switch (action) {
    case HotAction::clipboard: runAction({Action::Kind::clipboard}); return;
    case HotAction::focus: runAction({Action::Kind::focus}); return;
    case HotAction::screenshot: runAction({Action::screenshot(ShotKind::area)}); return;
    case HotAction::quickDial: dial_.toggleQuickDial(); return;
    }
}

void Dispatch::afterModifiersReleased(std::function<void()> work)
{
    // With no modifier down, the work runs before this method returns. Otherwise the check repeats
    // without a limit: keys let go after 120 ms are still seen at 0, 50 and 100 ms, and the work
    // runs at about 150 ms.
    if ((services_.desktop->heldModifiers() & anyModifier) == 0) {
        work();
        return;
    }
    QPointer<Dispatch> self(this);
    // The closure is mutable so that it can move the work on to the next try; each closure
    // therefore serves for one call only.
    services_.threads->after(50ms, [self, work = std::move(work)]() mutable {
        if (Dispatch* d = self.data()) d->afterModifiersReleased(std::move(work));
    });
}

void Dispatch::applySettings(const Prefs& now, const std::optional<Prefs>& old)
{
    dial_.engine().fileKey = modifierMask(now.fileKey);
    dial_.engine().quickKeys = modifierMask(now.quickKeys);
    if (services_.showStatusItem) services_.showStatusItem(now.menuBar);
    if (old && old->language != now.language) status_.changed(); // the menu's texts
    // Everything above is applied on each call, but registering is skipped when the hot keys are
    // the same, and takenKeys_ keeps its earlier answer. At launch old is empty, so they are
    // registered then. Steps that don't concern hot keys belong before this return.
    if (old && old->hotKeys == now.hotKeys) return;
    takenKeys_ = services_.registerHotKeys ? services_.registerHotKeys(now.hotKeys) : QList<HotAction>{};
}

} // namespace kestrove
