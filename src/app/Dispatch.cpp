#include "app/Dispatch.h"

#include "app/Inbox.h"
#include "app/JobCompletion.h"
#include "app/PromiseDelivery.h"
#include "core/FileDials.h"
#include "core/FileKind.h"
#include "core/Modifiers.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/system/Memory.h"
#include "tools/FileOperations.h"
#include "tools/JobRunner.h"
#include "tools/ToolError.h"

#include <QFileInfo>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <memory>

namespace kestrove {

namespace {

using namespace std::chrono_literals;

constexpr quint64 anyModifier = modifier::shift | modifier::control | modifier::option | modifier::command;

// Lets a job's progress through a few times a second; called from the job's threads.
class ProgressThrottle {
public:
    bool pass()
    {
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        qint64 last = last_.load();
        if (now - last < 250) return false;
        return last_.compare_exchange_strong(last, now);
    }

private:
    std::atomic<qint64> last_{std::numeric_limits<qint64>::min() / 2};
};

} // namespace

Dispatch::Dispatch(ShellServices services, QObject* parent) : QObject(parent), services_(std::move(services))
{
    if (!services_.makeInboxFolder) services_.makeInboxFolder = [] { return kestrove::makeInboxFolder(); };
}

void Dispatch::show(const CardContent& content)
{
    shownJob_ = 0;
    services_.card->showCard(content);
}

void Dispatch::showError(const QString& text) { show(errorCard(text)); }

std::function<void(bool)> Dispatch::folderOpened()
{
    QPointer<Dispatch> self(this);
    return [self](bool opened) {
        if (Dispatch* d = self.data(); d && !opened) d->showError(localize("No file manager could open the folder"));
    };
}

quint64 Dispatch::showBusy(const QStringList& files)
{
    const quint64 job = ++jobCount_;
    shownBusy_ = workingCard(files);
    show(shownBusy_);
    // Only this job's progress may write on the card until another card replaces it.
    shownJob_ = job;
    return job;
}

void Dispatch::changed()
{
    if (services_.menuChanged) services_.menuChanged();
}

void Dispatch::notAvailableYet()
{
    CardContent card;
    card.symbol = QStringLiteral("info.circle");
    card.title = localize("This tool isn't available yet");
    show(card);
}

void Dispatch::clipCopied()
{
    CardContent card;
    card.symbol = QStringLiteral("list.clipboard");
    card.title = localize("Copied");
    card.detail = localize("Ctrl+V pastes it");
    show(card);
}

void Dispatch::clipNotCopied(const QString& text)
{
    showError(text);
}

void Dispatch::runAction(const Action& action, const QStringList& files, bool dropped, bool partial)
{
    using K = Action::Kind;
    QPointer<Dispatch> self(this);
    switch (action.kind()) {
    case K::convert:
    case K::compressImage:
    case K::compressVideo:
    case K::pdfTo:
    case K::document:
    case K::speed:
    case K::compressAudio:
    case K::convertVideo:
    case K::convertAudio:
    case K::removeBackground:
    case K::mergePDF:
    case K::compressPDF:
    case K::gif:
    case K::imagesToPDF:
    case K::pageNumbers:
    case K::searchable:
    case K::joinMedia:
    case K::duplicate:
    case K::pagesToImages:
    case K::removeSound:
    case K::extractSound: {
        const Engines engines = services_.engines;
        startJob([engines, action, files](const JobContext& ctx) { return runGroup(engines, ctx, action, files); },
                 action, files, dropped, partial);
        return;
    }
    case K::recipe:
        runRecipeJob(action, files, dropped, partial);
        return;
    case K::zip:
        startJob(
            [files](const JobContext& ctx) {
                JobResult result;
                try {
                    result.outputs << zipFiles(ctx, files);
                } catch (const std::exception& error) {
                    result.failures << errorText(error);
                }
                return result;
            },
            action, files, dropped, partial);
        return;
    case K::moveTo:
    case K::copyTo:
        moveOrCopy(action, files, dropped, partial);
        return;
    case K::crop:
    case K::resize:
    case K::shareSafely:
    case K::sign:
    case K::annotate:
    case K::backdrop:
    case K::collage:
    case K::organizePDF:
    case K::cutMedia:
    case K::cropVideo:
    case K::frames:
    case K::fitVideo:
    case K::info:
    case K::splitPDF:
    case K::password:
    case K::trim:
    case K::rename:
    case K::organize:
    case K::uninstall: {
        services_.card->hideCard();
        const auto done = [self, action, files, dropped, partial](JobBody body) {
            if (Dispatch* d = self.data()) d->startJob(std::move(body), action, files, dropped, partial);
        };
        if (!services_.openEditor || !services_.openEditor(action, files, done)) notAvailableYet();
        return;
    }
    case K::readText:
    case K::readCode:
    case K::pdfText:
        copyTextOfFiles(action, files, dropped);
        return;
    case K::copyPath:
        copyPaths(files, dropped);
        return;
    case K::airDrop:
        // There is no AirDrop here: the slice does nothing, as when the service is unavailable.
        services_.card->hideCard();
        return;
    case K::float_:
        services_.card->hideCard();
        if (!services_.clipboard) return notAvailableYet();
        services_.clipboard->addToShelf(files);
        return;
    case K::clipboard:
        if (!services_.clipboard) return notAvailableYet();
        services_.clipboard->showHistory();
        return;
    case K::music:
        if (!services_.toggleMusic) return notAvailableYet();
        services_.toggleMusic();
        return;
    case K::focus:
        toggleFocus();
        return;
    case K::terminal:
        if (files.isEmpty()) return;
        if (!services_.tools) return notAvailableYet();
        if (!services_.tools->openTerminal(files.first())) showError(localize("No terminal program could be started"));
        return;
    case K::mute:
        toggleMute();
        return;
    case K::darkMode:
        runDarkModeToggle();
        return;
    case K::keyLock:
        afterModifiersReleased([self] { if (Dispatch* d = self.data()) d->lockKeyboard(); });
        return;
    case K::missionControl:
        // No desktop here has an overview that an app may open; nothing happens.
        return;
    case K::displayOff:
        afterModifiersReleased([self] { if (Dispatch* d = self.data()) d->sleepDisplay(); });
        return;
    case K::emoji:
        afterModifiersReleased([self] { if (Dispatch* d = self.data()) d->notAvailableYet(); }); // the emoji palette
        return;
    case K::screenshot: {
        const ShotKind kind = action.shotKind();
        afterModifiersReleased([self, kind] { if (Dispatch* d = self.data()) d->requestScreenshot(kind); });
        return;
    }
    case K::pickColour:
        notAvailableYet(); // the colour picker; copyPickedColour takes its answer
        return;
    case K::awake:
        startKeepAwake(action.hours());
        return;
    case K::awakeLid:
        awakeWithLidClosed();
        return;
    case K::awakeOff:
        stopKeepAwake();
        return;
    case K::chooseFiles:
        openFileChooser();
        return;
    case K::downloads:
        openDownloads();
        return;
    case K::more:
        return;
    }
}

void Dispatch::startJob(JobBody body, const Action& action, const QStringList& files, bool dropped, bool partial)
{
    const quint64 job = showBusy(files);
    const JobContext context = services_.jobContext(services_.settings->prefs());
    QPointer<Dispatch> self(this);
    services_.threads->background([body = std::move(body), context, job, self, action, files, dropped,
                                   partial](const ShellThreads::MainPoster& post) -> std::function<void()> {
        JobContext ctx = context;
        auto throttle = std::make_shared<ProgressThrottle>();
        ctx.progress = [post, throttle, self, job](const QString& text) {
            if (!throttle->pass()) return;
            post([self, job, text] {
                Dispatch* d = self.data();
                if (!d || d->shownJob_ != job) return;
                CardContent card = d->shownBusy_;
                if (!text.isEmpty()) card.detail += u'\n' + text;
                d->services_.card->showCard(card);
            });
        };
        JobResult result;
        try {
            result = body(ctx);
        } catch (const std::exception& error) {
            // Bodies collect their failures; this only keeps a stray one from ending the app.
            result.failures << errorText(error);
        }
        // What the job's pictures and buffers took is free now: back to the system with it.
        platform::returnFreedMemory();
        return [self, result, action, files, dropped, partial] {
            if (Dispatch* d = self.data()) d->jobFinished(result, action, files, dropped, partial);
        };
    });
}

void Dispatch::jobFinished(const JobResult& result, const Action& action, const QStringList& files, bool dropped,
                           bool partial)
{
    const Prefs& prefs = services_.settings->prefs();
    CardContent content = resultContent(result, action, dropped, prefs.saveFolderURL());
    if (partial) notePartialDrop(content);
    show(content);
    if (prefs.reveal && !result.outputs.isEmpty()) services_.desktop->revealFiles(result.outputs, folderOpened());
    if (prefs.doneSound && result.failures.isEmpty()) services_.desktop->playDoneSound();
    // Moves are the user's own files in new places: the last ones stay ready to be put back,
    // from a drop as well.
    if (!result.moves.isEmpty()) {
        lastMoves_ = result.moves;
        lastCreatedFolders_ = result.createdFolders;
        changed();
    }
    if (dropped) cleanInbox(files, services_.jobContext(prefs).temporaryFolder);
}

void Dispatch::undoMoves()
{
    const int failed = reverseMoves(lastMoves_, lastCreatedFolders_);
    lastMoves_.clear();
    lastCreatedFolders_.clear();
    changed();
    show(putBackCard(failed));
}

void Dispatch::putBack(const QList<Move>& moves)
{
    if (moves == lastMoves_) return undoMoves();
    show(putBackCard(reverseMoves(moves)));
}

void Dispatch::moveOrCopy(const Action& action, const QStringList& files, bool dropped, bool partial)
{
    services_.card->hideCard();
    const bool moving = action.kind() == Action::Kind::moveTo;
    const QString from = files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath();
    const std::optional<QString> folder =
        services_.desktop->chooseFolder(moving ? localize("Move here") : localize("Copy here"), from);
    if (!folder || folder->isEmpty()) return;
    const QString target = *folder;
    if (moving)
        startJob([files, target](const JobContext&) {
            return applyEach(files, [&target](const QString& file) { return moveInto(file, target); });
        }, action, files, dropped, partial);
    else
        startJob([files, target](const JobContext&) { return copyFiles(files, target); }, action, files, dropped,
                 partial);
}

void Dispatch::runRecipeJob(const Action& action, const QStringList& files, bool dropped, bool partial)
{
    const QList<Recipe>& recipes = services_.settings->prefs().recipes;
    const auto found = std::find_if(recipes.cbegin(), recipes.cend(),
                                    [&](const Recipe& r) { return r.id == action.recipeId(); });
    if (found == recipes.cend()) return;
    if (!services_.runRecipe) return notAvailableYet(); // the recipe runner
    const RecipeRunner runner = services_.runRecipe;
    const Recipe recipe = *found;
    startJob([runner, recipe, files](const JobContext& ctx) {
        return runEach(files, [&](const QString& file) { return runner(ctx, file, recipe); });
    }, action, files, dropped, partial);
}

void Dispatch::openDownloads()
{
    const QString folder = services_.desktop->downloadsFolder();
    if (!folder.isEmpty()) services_.desktop->openFolder(folder, folderOpened());
}

void Dispatch::toggleFocus()
{
    if (!services_.focus) return notAvailableYet();
    if (services_.focus->isOn()) {
        services_.focus->stop();
    } else if (const std::optional<QString> refused = services_.focus->start()) {
        showError(*refused);
    }
    changed();
}

void Dispatch::handleDrop(const DropContent& content, const Action& action)
{
    if (const QStringList* files = content.files()) return handleDroppedFiles(*files, action);

    QString folder;
    try {
        // Paths of received files must outlive the inbox, so those go to Downloads when there is one.
        if (action.kind() == Action::Kind::copyPath) folder = services_.desktop->downloadsFolder();
        if (folder.isEmpty()) folder = services_.makeInboxFolder();
    } catch (const std::exception& error) {
        return showError(errorText(error));
    }
    show(receivingCard(itemCount(content)));

    if (const DropContent::Promises* promises = content.promises()) {
        QPointer<Dispatch> self(this);
        const std::optional<RawImage> fallback = promises->fallback;
        PromiseDelivery::make(promises->receivers, folder,
                              [self, fallback, folder, action](const QStringList& paths,
                                                               const std::optional<QString>& error) {
                                  deliveryFinished(paths, error, fallback, folder,
                                                   [self, action](const QStringList& arrived,
                                                                  const std::optional<QString>& failure) {
                                                       if (Dispatch* d = self.data())
                                                           d->promisesArrived(arrived, failure, action);
                                                   });
                              })
            ->startDelivery();
        return;
    }
    if (const RawImage* image = content.image()) {
        QString saved;
        try {
            saved = saveRawImage(*image, folder);
        } catch (const std::exception& error) {
            return showError(errorText(error));
        }
        runAction(action, {saved}, true, false);
    }
}

void Dispatch::openFileDial(const DropContent& content)
{
    services_.dial->openDial(makeFileDial(fileKinds(content), itemCount(content)), services_.desktop->pointer());
}

void Dispatch::handleDroppedFiles(const QStringList& files, const Action& action)
{
    runAction(action, files, true, false);
}

void Dispatch::promisesArrived(const QStringList& files, const std::optional<QString>& error, const Action& action)
{
    if (!error || !files.isEmpty()) runAction(action, files, true, error.has_value());
    else showError(*error);
}

void Dispatch::handleHotAction(HotAction action)
{
    if (services_.keys && services_.keys->isOn()) return;
    switch (action) {
    case HotAction::clipboard:
        runAction(Action::Kind::clipboard, {}, false, false);
        return;
    case HotAction::focus:
        runAction(Action::Kind::focus, {}, false, false);
        return;
    case HotAction::screenshot:
        runAction(Action::screenshot(ShotKind::area), {}, false, false);
        return;
    case HotAction::quickDial:
        if (clicking_) {
            endClickMode();
            services_.dial->closeDial();
        } else if (engine_.state == GestureEngine::State::idle) {
            openClickDial({});
        }
        return;
    }
}

void Dispatch::afterModifiersReleased(std::function<void()> work)
{
    if ((services_.desktop->heldModifiers() & anyModifier) == 0) {
        work();
        return;
    }
    QPointer<Dispatch> self(this);
    services_.threads->after(50ms, [self, work = std::move(work)]() mutable {
        if (Dispatch* d = self.data()) d->afterModifiersReleased(std::move(work));
    });
}

void Dispatch::openQuickDial()
{
    const bool awakeOn = services_.awake && services_.awake->isOn();
    const bool focusOn = services_.focus && services_.focus->isOn();
    services_.dial->openDial(makeQuickDial(awakeOn, focusOn), services_.desktop->pointer());
}

void Dispatch::chooseAndClose()
{
    services_.dial->trackPointer(services_.desktop->pointer());
    const std::optional<Action> action = services_.dial->chosenAction();
    services_.dial->closeDial();
    if (action) runAction(*action, {}, false, false);
}

void Dispatch::cancelDial() { services_.dial->closeDial(); }

void Dispatch::dragEnded()
{
    QPointer<Dispatch> self(this);
    const Dial shown = services_.dial->shownDial();
    services_.threads->after(350ms, [self, shown] {
        if (Dispatch* d = self.data()) d->hideDialIfUnchanged(shown);
    });
}

void Dispatch::hideDialIfUnchanged(const Dial& dial)
{
    if (engine_.state != GestureEngine::State::idle) return;
    if (services_.dial->shownDial() == dial) services_.dial->closeDial();
}

void Dispatch::openClickDial(const QStringList& files)
{
    endClickMode();
    chosen_ = files;
    clicking_ = true;
    const bool awakeOn = services_.awake && services_.awake->isOn();
    const bool focusOn = services_.focus && services_.focus->isOn();
    const Dial dial = files.isEmpty() ? makeQuickDial(awakeOn, focusOn)
                                      : makeFileDial(fileKindOfUrls(files), static_cast<int>(files.size()));
    services_.dial->openDial(dial, services_.desktop->pointer());
}

void Dispatch::endClickMode()
{
    clicking_ = false;
    chosen_.clear();
}

void Dispatch::dialClicked()
{
    services_.dial->trackPointer(services_.desktop->pointer());
    const std::optional<Action> action = services_.dial->chosenAction();
    const QStringList files = chosen_;
    // A dial the gesture opened was clicked: the gesture is over, and its quick keys must be
    // let go before the quick dial can open again.
    if (!clicking_) engine_.rest();
    endClickMode();
    services_.dial->closeDial();
    if (action) runAction(*action, files, false, false);
}

void Dispatch::clickedElsewhere()
{
    if (!clicking_) return;
    endClickMode();
    services_.dial->closeDial();
}

void Dispatch::openFileChooser()
{
    const QStringList files = services_.desktop->chooseFiles();
    if (!files.isEmpty()) openClickDial(files);
}

void Dispatch::applySettings(const Prefs& now, const std::optional<Prefs>& old)
{
    engine_.fileKey = modifierMask(now.fileKey);
    engine_.quickKeys = modifierMask(now.quickKeys);
    if (services_.showStatusItem) services_.showStatusItem(now.menuBar);
    if (old && old->language != now.language) changed(); // the menu's texts
    if (old && old->hotKeys == now.hotKeys) return;
    takenKeys_ = services_.registerHotKeys ? services_.registerHotKeys(now.hotKeys) : QList<HotAction>{};
}

void Dispatch::checkSleepStuck()
{
    if (!services_.lid) return;
    QPointer<Dispatch> self(this);
    services_.lid->isSleepDisabled([self](bool disabled) {
        // While our own guard runs, sleep is off on purpose.
        Dispatch* d = self.data();
        if (!d || d->services_.lid->isOn()) return;
        d->sleepIsStuck_ = disabled;
        d->changed();
    });
}

void Dispatch::repairSleep()
{
    if (!services_.lid) return;
    QPointer<Dispatch> self(this);
    services_.lid->letSleepAgain([self](bool done) {
        Dispatch* d = self.data();
        if (!d || !done) return;
        d->sleepIsStuck_ = false;
        d->changed();
    });
}

StatusMenuState Dispatch::menuState() const
{
    StatusMenuState state;
    state.awakeOn = services_.awake && services_.awake->isOn();
    state.awakeText = services_.awake ? services_.awake->statusText() : localize("Keep awake is off");
    state.focusOn = services_.focus && services_.focus->isOn();
    state.movesToUndo = static_cast<int>(lastMoves_.size());
    state.sleepIsStuck = sleepIsStuck_;
    return state;
}

void Dispatch::runMenuCommand(MenuCommand command)
{
    switch (command) {
    case MenuCommand::none:
        return;
    case MenuCommand::stopAwake:
        if (services_.awake) services_.awake->stop();
        return;
    case MenuCommand::stopFocus:
        if (services_.focus) services_.focus->stop();
        changed();
        return;
    case MenuCommand::undoMoves:
        undoMoves();
        return;
    case MenuCommand::repairSleep:
        repairSleep();
        return;
    case MenuCommand::showWelcome:   // the welcome window
    case MenuCommand::installUpdate: // the updater
    case MenuCommand::showSettings:  // the settings window
        notAvailableYet();
        return;
    case MenuCommand::quit:
        if (quit) quit();
        return;
    }
}

void Dispatch::awakeChanged()
{
    if (services_.awake && !services_.awake->isOn() && services_.lid) services_.lid->stop();
    changed();
}

void Dispatch::lidGuardStopped()
{
    if (services_.awake) services_.awake->stop();
    CardContent card;
    card.symbol = QStringLiteral("thermometer.high");
    card.title = localize("Keep awake is off");
    card.detail = localize("The computer was getting hot.");
    show(card);
}

} // namespace kestrove
