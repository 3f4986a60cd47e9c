#include "app/AppDelegate.h"

#include "settings/BrandMark.h"
#include "app/DesktopServices.h"
#include "app/DialPanel.h"
#include "app/EditorLauncher.h"
#include "app/HotKeyCenter.h"
#include "app/Inbox.h"
#include "app/InputTick.h"
#include "clipboard/Board.h"
#include "clipboard/ClipPanel.h"
#include "clipboard/ClipStore.h"
#include "clipboard/FloatPanel.h"
#include "clipboard/FrontApp.h"
#include "core/Colour.h"
#include "core/LyricsService.h"
#include "core/Settings.h"
#include "platform/x11/HotKeys.h"
#include "platform/dbus/Logind.h"
#include "platform/files/Defaults.h"
#include "platform/files/FileSystem.h"
#include "platform/system/OtherRuns.h"
#include "platform/x11/ButtonPresses.h"
#include "platform/x11/X11Input.h"
#include "recipes/RecipeRunner.h"
#include "tools/Engines.h"
#include "tools/ToolError.h"
#include "utilities/FocusMode.h"
#include "utilities/KeepAwake.h"
#include "utilities/KeyLock.h"
#include "utilities/LidGuard.h"
#include "utilities/MusicPanel.h"
#include "utilities/SystemActions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QCursor>
#include <QMimeData>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cmath>

namespace kestrove {

namespace {

using namespace std::chrono_literals;

class CardAdapter final : public CardPort {
public:
    explicit CardAdapter(ResultCard& card) : card_(card) {}
    void showCard(const CardContent& content) override { card_.showCard(content); }
    void hideCard() override { card_.hideCard(); }

private:
    ResultCard& card_;
};

class DialAdapter final : public DialPort {
public:
    explicit DialAdapter(DialPanel& panel) : panel_(panel) {}
    void openDial(const Dial& dial, QPoint centre) override { panel_.openDial(dial, centre); }
    void trackPointer(QPoint point) override { panel_.trackPointer(point); }
    void closeDial() override { panel_.closeDial(); }
    std::optional<Action> chosenAction() const override { return panel_.chosenAction(); }
    Dial shownDial() const override { return panel_.model().dial(); }

private:
    DialPanel& panel_;
};

class KeepAwakeAdapter final : public KeepAwakePort {
public:
    explicit KeepAwakeAdapter(KeepAwake& awake) : awake_(awake) {}
    bool isOn() const override { return awake_.isOn(); }
    QString statusText() const override { return awake_.statusText(); }
    void start(std::optional<double> hours, bool lidToo, std::function<void(bool)> done) override
    {
        awake_.start(hours, lidToo, std::move(done));
    }
    void stop() override { awake_.stop(); }

private:
    KeepAwake& awake_;
};

class LidGuardAdapter final : public LidGuardPort {
public:
    explicit LidGuardAdapter(LidGuard& lid) : lid_(lid) {}
    bool isOn() const override { return lid_.isOn(); }
    void start(std::function<void(bool)> done) override { lid_.start(std::move(done)); }
    void stop() override { lid_.stop(); }
    void isSleepDisabled(std::function<void(bool)> done) override { lid_.isSleepDisabled(std::move(done)); }

    // Sleep is held off only by another run of Kestrove that still lives (logind lets an
    // inhibitor go with its process): that run is asked to quit, as a log-out would.
    void letSleepAgain(std::function<void(bool)> done) override
    {
        const uint own = uint(QCoreApplication::applicationPid());
        const QString executable = QCoreApplication::applicationFilePath();
        platform::listSystemInhibitors([own, executable, done = std::move(done)](std::vector<platform::InhibitorEntry> all) {
            bool asked = false;
            bool refused = false;
            for (const platform::InhibitorEntry& entry : all) {
                if (!sleepHeldByOtherRun({entry}, own)) continue;
                if (platform::askOtherRunToQuit(entry.pid, executable)) asked = true;
                else refused = true;
            }
            done(asked && !refused);
        });
    }

private:
    LidGuard& lid_;
};

class KeyLockAdapter final : public KeyLockPort {
public:
    explicit KeyLockAdapter(KeyLock& keys) : keys_(keys) {}
    bool isOn() const override { return keys_.isOn(); }
    Start start() override
    {
        switch (keys_.start()) {
        case KeyLock::locked: return Start::locked;
        case KeyLock::notAllowed: return Start::needsPermission;
        default: return Start::failed;
        }
    }
    void stop() override { keys_.stop(); }

private:
    KeyLock& keys_;
};

class FocusAdapter final : public FocusPort {
public:
    explicit FocusAdapter(FocusMode& focus) : focus_(focus) {}
    bool isOn() const override { return focus_.isOn(); }
    std::optional<QString> start() override { return focus_.start(); }
    void stop() override { focus_.stop(); }

private:
    FocusMode& focus_;
};

class SystemToolsAdapter final : public SystemToolsPort {
public:
    explicit SystemToolsAdapter(ShellThreads& threads) : threads_(threads) {}

    // A state that can't be read counts as not muted, so the tool then mutes.
    bool isOutputMuted() override { return kestrove::isOutputMuted().value_or(false); }
    void setOutputMuted(bool muted) override { kestrove::setOutputMuted(muted); }

    // The desktop's own switch can take a moment: it runs on a worker.
    void toggleDarkMode(std::function<void(std::optional<QString>)> done) override
    {
        threads_.background([done = std::move(done)](const ShellThreads::MainPoster&) -> std::function<void()> {
            std::optional<QString> error;
            try {
                runDarkModeScript();
            } catch (const std::exception& failure) {
                error = errorText(failure);
            }
            return [done, error] { done(error); };
        });
    }

    void captureScreen(ShotKind kind,
                       std::function<void(std::optional<QString>, std::optional<QString>)> done) override
    {
        runScreenCapture(kind, [done = std::move(done)](const ShotOutcome& outcome) {
            if (!outcome.error.isEmpty()) done(std::nullopt, outcome.error);
            else done(outcome.saved, std::nullopt);
        });
    }

    bool openTerminal(const QString& path) override { return kestrove::openTerminal(path); }

private:
    ShellThreads& threads_;
};

class ClipboardAdapter final : public ClipboardPort {
public:
    explicit ClipboardAdapter(AppDelegate& app) : app_(app) {}
    void showHistory() override { app_.clipPanel().showNearPointer(); }
    void addToShelf(const QStringList& files) override
    {
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(file);
        app_.shelf().addFiles(urls);
    }

private:
    AppDelegate& app_;
};

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent)
{
    // The services, in the order the rest of the shell relies on: the dial window and the
    // card first, then the tools that keep state for the whole run.
    panel_ = std::make_unique<DialPanel>();
    dialPort_ = std::make_unique<DialAdapter>(*panel_);
    cardPort_ = std::make_unique<CardAdapter>(card_);
    awake_ = std::make_unique<KeepAwake>();
    awakePort_ = std::make_unique<KeepAwakeAdapter>(*awake_);
    editors_ = std::make_unique<EditorWindows>();
    // The clipboard history keeps what is copied from launch on; whatever is on the clipboard
    // now is not kept.
    board_ = std::make_unique<SystemBoard>();
    clips_ = std::make_unique<ClipStore>(platform::dataFolder() + QStringLiteral("/Clipboard"), *board_,
                                         platform::standardDefaults());
    clips_->frontApp = frontAppName;
    clipboardPort_ = std::make_unique<ClipboardAdapter>(*this);
    focus_ = std::make_unique<FocusMode>();
    focusPort_ = std::make_unique<FocusAdapter>(*focus_);
    keys_ = std::make_unique<KeyLock>();
    keysPort_ = std::make_unique<KeyLockAdapter>(*keys_);
    lid_ = std::make_unique<LidGuard>();
    lidPort_ = std::make_unique<LidGuardAdapter>(*lid_);
    hotKeys_ = std::make_unique<HotKeyCenter>(platform::x11KeyGrabber());
    desktop_ = makeDesktopServices();
    threads_ = makeShellThreads(this);
    toolsPort_ = std::make_unique<SystemToolsAdapter>(*threads_);

    ShellServices services;
    services.card = cardPort_.get();
    services.dial = dialPort_.get();
    services.desktop = desktop_.get();
    services.threads = threads_.get();
    services.settings = &Settings::shared();
    services.awake = awakePort_.get();
    services.lid = lidPort_.get();
    services.keys = keysPort_.get();
    services.focus = focusPort_.get();
    services.tools = toolsPort_.get();
    services.clipboard = clipboardPort_.get();
    services.engines = defaultEngines();
    services.runRecipe = [tools = stepTools(services.engines)](const JobContext& ctx, const QString& file,
                                                              const Recipe& recipe) {
        return kestrove::runRecipe(tools, ctx, recipe, file);
    };
    QPointer<AppDelegate> self(this);
    services.openEditor = [self](const Action& action, const QStringList& files, const std::function<void(JobBody)>& done) {
        AppDelegate* d = self.data();
        return d && openEditor(*d->editors_, *d->cardPort_, QCursor::pos(), action, files, done);
    };
    services.showStatusItem = [self](bool shown) {
        if (AppDelegate* d = self.data(); d && d->status_) d->status_->setVisible(shown);
    };
    services.toggleMusic = [self] {
        AppDelegate* d = self.data();
        if (!d) return;
        if (!d->music_)
            d->music_ = std::make_unique<MusicPanel>(Settings::shared(), platform::makeMediaPlayers(),
                                                     QUrl(QString::fromLatin1(lyricsBaseAddress)));
        d->music_->toggle();
    };
    services.menuChanged = [self] {
        if (AppDelegate* d = self.data()) d->refreshStatusItem();
    };
    services.registerHotKeys = [self](const QMap<QString, HotKey>& keys) {
        AppDelegate* d = self.data();
        return d ? d->hotKeys_->registerKeys(keys) : QList<HotAction>{};
    };
    // The gesture engine lives in the dispatch, with option as the file key and option and
    // command as the quick keys until the settings are applied.
    dispatch_ = std::make_unique<Dispatch>(std::move(services));
    dispatch_->quit = [] { QCoreApplication::quit(); };

    InputTick::Shell tick;
    tick.checkPasteboard = [self] {
        if (AppDelegate* d = self.data()) d->clips_->checkPasteboard();
    };
    tick.clicking = [self] {
        AppDelegate* d = self.data();
        return d && d->watchClickMode();
    };
    tick.showDragTarget = [self] {
        if (AppDelegate* d = self.data()) d->panel_->showEmpty(QCursor::pos());
    };
    tick.openFileDial = [self](const DropContent& content) {
        if (AppDelegate* d = self.data()) d->dispatch_->openFileDial(content);
    };
    tick.hideDragTarget = [self] {
        if (AppDelegate* d = self.data()) d->panel_->closeDial();
    };
    tick.openQuickDial = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->openQuickDial();
    };
    tick.choose = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->chooseAndClose();
    };
    tick.cancel = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->cancelDial();
    };
    tick.dragEnded = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->dragEnded();
    };
    tick_ = std::make_unique<InputTick>(dispatch_->engine(), platform::x11InputSampler(), std::move(tick));
}

bool AppDelegate::watchClickMode()
{
    if (!dispatch_->clicking()) {
        presses_.reset();
        return false;
    }
    // A click anywhere but on the dial ends click mode. X tells nothing of clicks in other
    // windows without a grab; the raw presses of every button do, however short the click.
    if (!presses_) {
        presses_ = platform::ButtonPresses::watch();
        if (presses_)
            connect(presses_.get(), &platform::ButtonPresses::pressed, this, &AppDelegate::pointerPressed,
                    Qt::QueuedConnection);
    }
    return true;
}

ClipPanel& AppDelegate::clipPanel()
{
    if (!clipPanel_) {
        clipPanel_ = std::make_unique<ClipPanel>(*clips_);
        connect(clipPanel_.get(), &ClipPanel::copied, this, [this] { dispatch_->clipCopied(); });
        connect(clipPanel_.get(), &ClipPanel::copyFailed, this, [this](const QString& text) { dispatch_->clipNotCopied(text); });
    }
    return *clipPanel_;
}

FloatPanel& AppDelegate::shelf()
{
    if (!shelf_) {
        shelf_ = std::make_unique<FloatPanel>();
        connect(shelf_.get(), &FloatPanel::openRequested, this, [](const QUrl& file) { QDesktopServices::openUrl(file); });
    }
    return *shelf_;
}

void AppDelegate::pointerPressed(int button, QPoint where)
{
    // The left, middle and right buttons click; the wheel's steps don't.
    if (button < 1 || button > 3 || !dispatch_->clicking()) return;
    const QRect frame = panel_->frameGeometry();
    const QPoint offset = where - frame.center();
    const bool onDial = panel_->isVisible() && std::hypot(offset.x(), offset.y()) <= frame.width() / 2.0;
    if (!onDial) dispatch_->clickedElsewhere();
}

AppDelegate::~AppDelegate()
{
    Settings::shared().onChange = nullptr;
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (launched_) return;
    launched_ = true;

    // There is no menu bar of the app's own here; text fields get their editing keys from Qt.
    status_ = std::make_unique<QSystemTrayIcon>();
    status_->setToolTip(QStringLiteral("Kestrove"));
    status_->setContextMenu(&menu_);
    connect(&menu_, &QMenu::aboutToShow, this, &AppDelegate::refreshStatusItem);
    connect(status_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A plain click opens the menu too, as the right click does.
        if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
    });
    refreshStatusItem();

    Settings& settings = Settings::shared();
    dispatch_->applySettings(settings.prefs(), std::nullopt);

    QPointer<AppDelegate> self(this);
    settings.onChange = [self](const Prefs& old, const Prefs& now) {
        if (AppDelegate* d = self.data()) d->dispatch_->applySettings(now, old);
    };
    card_.onPutBack = [self](const QList<Move>& moves) {
        if (AppDelegate* d = self.data()) d->dispatch_->putBack(moves);
    };
    focus_->onChange = [self] {
        if (AppDelegate* d = self.data()) d->refreshStatusItem();
    };
    lid_->onStop = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->lidGuardStopped();
    };

    hotKeys_->onPress = [self](HotAction action) {
        if (AppDelegate* d = self.data()) d->dispatch_->handleHotAction(action);
    };
    QTimer::singleShot(12s, this, [this] { dispatch_->checkSleepStuck(); });

    awake_->onChange = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->awakeChanged();
    };

    // Files received by an earlier run, and half-written results of a run that was killed,
    // are of no use any more.
    clearTemporaryFolder();

    panel_->onDrop = [self](const QMimeData& data, const Action& action) {
        AppDelegate* d = self.data();
        if (!d) return false;
        const std::optional<DropContent> content = readDropContent(data);
        if (!content) return false;
        d->panel_->closeDial();
        d->dispatch_->handleDrop(*content, action);
        return true;
    };
    panel_->onDragEnter = [self](const QMimeData& data) {
        if (AppDelegate* d = self.data()) d->tick_->dragEntered(data);
    };
    panel_->onClick = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->dialClicked();
    };

    tick_->start();

    // The updater and the first-run welcome window plug in here once they are built.
}

void AppDelegate::applicationWillTerminate()
{
    tick_->stop();
    const ShellServices& services = dispatch_->services();
    if (services.keys) services.keys->stop();
    if (services.lid) services.lid->stop();
}

void AppDelegate::startedAgain()
{
    refreshStatusItem();
    menu_.popup(QCursor::pos());
}

void AppDelegate::refreshStatusItem()
{
    const StatusMenuState state = dispatch_->menuState();
    const QList<MenuEntry> entries = statusMenuEntries(state);
    if (entries != shownEntries_) {
        QPointer<AppDelegate> self(this);
        fillStatusMenu(menu_, entries, [self](MenuCommand command) {
            if (AppDelegate* d = self.data()) d->dispatch_->runMenuCommand(command);
        });
        shownEntries_ = entries;
    }
    if (status_ && shownAwake_ != state.awakeOn) {
        status_->setIcon(statusIcon(state.awakeOn, brandColour()));
        shownAwake_ = state.awakeOn;
    }
}

} // namespace kestrove
