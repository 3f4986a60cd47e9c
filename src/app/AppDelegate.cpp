/*
 * Builds the services of a run, hands the dispatch pointers and callbacks to them, and connects
 * their signals. The constructor makes and wires the objects; start() then puts up the tray icon,
 * applies the settings, makes the signal connections and sets the input tick and, under Wayland,
 * the compositor's triggers going. Drops on either kind of dial go to the dispatch, which reaches
 * windows, editors and the tray through the callbacks given here. The clip panel, shelf, music and
 * settings windows are made on first use and kept. Members are destroyed in reverse of their order
 * in the header, so that order matters as much as the one here.
 */
#include "app/AppDelegate.h"

#include "app/CompositorTriggers.h"
#include "app/DesktopServices.h"
#include "app/DialPanel.h"
#include "app/EditorLauncher.h"
#include "app/HotKeyCenter.h"
#include "app/Inbox.h"
#include "app/InputTick.h"
#include "app/SettingsShell.h"
#include "app/UpdateFlow.h"
#include "app/WaylandDial.h"
#include "app/WelcomeFlow.h"
#include "clipboard/Board.h"
#include "clipboard/ClipPanel.h"
#include "clipboard/ClipStore.h"
#include "clipboard/FloatPanel.h"
#include "clipboard/FrontApp.h"
#include "core/Colour.h"
#include "core/FileDials.h"
#include "core/LyricsService.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/files/Defaults.h"
#include "platform/files/FileSystem.h"
#include "platform/wayland/GnomeExtension.h"
#include "platform/wayland/KWinScript.h"
#include "platform/wayland/LayerOverlay.h"
#include "platform/wayland/Session.h"
#include "platform/x11/ButtonPresses.h"
#include "platform/x11/HotKeys.h"
#include "platform/x11/X11Input.h"
#include "recipes/RecipeRunner.h"
#include "settings/BrandMark.h"
#include "settings/DefaultsStore.h"
#include "settings/QtTranslations.h"
#include "settings/SettingsView.h"
#include "settings/Updater.h"
#include "tools/Engines.h"
#include "utilities/FocusMode.h"
#include "utilities/KeepAwake.h"
#include "utilities/KeyLock.h"
#include "utilities/LidGuard.h"
#include "utilities/MusicPanel.h"
#include "utilities/SystemActions.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QMimeData>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cmath>

namespace kestrove {

namespace {

using namespace std::chrono_literals;

} // namespace

// The callbacks made here use members that are set further down, such as dispatch_, so none of
// them may run before the constructor is done. They hold the delegate through a QPointer, and one
// that outlives it does nothing or returns an empty answer.
AppDelegate::AppDelegate(QObject* parent) : QObject(parent)
{
    // Static, so the store outlives the delegate; useStore comes before this constructor's first
    // call to Settings::shared().
    static DefaultsStore store(platform::standardDefaults()); // for the run, as the settings are
    Settings::useStore(store);

    // The services, in the order the rest of the shell relies on: the dial window and the
    // card first, then the tools that keep state for the whole run.
    panel_ = std::make_unique<DialPanel>();
    awake_ = std::make_unique<KeepAwake>();
    editors_ = std::make_unique<EditorWindows>();
    // The clipboard history keeps what is copied from launch on; whatever is on the clipboard
    // now is not kept.
    board_ = std::make_unique<SystemBoard>();
    // Keeps a reference to the board, so the board is made first and, being declared earlier in
    // the header, is destroyed later.
    clips_ = std::make_unique<ClipStore>(platform::dataFolder() + QStringLiteral("/Clipboard"), *board_,
                                         platform::standardDefaults());
    clips_->frontApp = frontAppName;
    focus_ = std::make_unique<FocusMode>();
    keys_ = std::make_unique<KeyLock>();
    lid_ = std::make_unique<LidGuard>();
    hotKeys_ = std::make_unique<HotKeyCenter>(platform::x11KeyGrabber());
    desktop_ = makeDesktopServices();
    threads_ = makeShellThreads(this);
    tools_ = std::make_unique<SystemTools>();

    // The services are lent as raw pointers. Their owners are declared before dispatch_ in the
    // header, so the dispatch is destroyed while they still exist; a new service has to keep to
    // that.
    ShellServices services;
    services.card = &card_;
    services.dial = panel_.get();
    services.desktop = desktop_.get();
    services.threads = threads_.get();
    services.settings = &Settings::shared();
    services.awake = awake_.get();
    services.lid = lid_.get();
    services.keys = keys_.get();
    services.focus = focus_.get();
    services.tools = tools_.get();
    services.engines = defaultEngines();
    // The step tools are built once from the engines set just above and copied into the callback,
    // so a recipe run needs nothing of the delegate. The recipe and the file change places between
    // the two signatures.
    services.runRecipe = [tools = stepTools(services.engines)](const JobContext& ctx, const QString& file,
                                                               const Recipe& recipe) {
        return kestrove::runRecipe(tools, ctx, recipe, file);
    };
    QPointer<AppDelegate> self(this);
    // The result says whether an editor took the action; with the delegate gone it is false and
    // done is not passed on.
    services.openEditor = [self](const Action& action, const QStringList& files,
                                 const std::function<void(JobBody)>& done) {
        AppDelegate* d = self.data();
        return d && openEditor(*d->editors_, d->card_, QCursor::pos(), action, files, done);
    };
    // Until start() has made status_, a request to show or hide the icon is dropped. That is why
    // start() makes the icon before it applies the settings.
    services.showStatusItem = [self](bool shown) {
        if (AppDelegate* d = self.data(); d && d->status_) d->status_->setVisible(shown);
    };
    services.windows.clipboard = [self] {
        if (AppDelegate* d = self.data()) d->clipPanel().showNearPointer();
    };
    services.windows.shelf = [self](const QStringList& files) {
        AppDelegate* d = self.data();
        if (!d) return;
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(file);
        d->shelf().addFiles(urls);
    };
    // The panel, and with it the connection to the media players, is made at the first request;
    // later requests toggle the same one.
    services.windows.music = [self] {
        AppDelegate* d = self.data();
        if (!d) return;
        if (!d->music_)
            d->music_ = std::make_unique<MusicPanel>(Settings::shared(), platform::makeMediaPlayers(),
                                                     QUrl(QString::fromLatin1(lyricsBaseAddress)));
        d->music_->toggle();
    };
    services.windows.settings = [self] {
        if (AppDelegate* d = self.data()) d->showSettings();
    };
    services.windows.welcome = [self] {
        if (AppDelegate* d = self.data()) d->showWelcome();
    };
    services.windows.installUpdate = [self] {
        if (AppDelegate* d = self.data()) d->installUpdate();
    };
    services.menuChanged = [self] {
        if (AppDelegate* d = self.data()) d->refreshStatusItem();
    };
    // With the delegate gone, nothing is registered and the list comes back empty.
    services.registerHotKeys = [self](const QMap<QString, HotKey>& keys) {
        AppDelegate* d = self.data();
        return d ? d->hotKeys_->registerKeys(keys) : QList<HotAction>{};
    };
    // The gesture engine lives in the dispatch, with option as the file key and option and
    // command as the quick keys until the settings are applied.
    dispatch_ = std::make_unique<Dispatch>(std::move(services));
    connect(&dispatch_->status(), &ShellStatus::quitRequested, this, [] { QCoreApplication::quit(); });

    // Outside Wayland both overlay_ and waylandDial_ stay null, and later code tests for that. The
    // dial keeps a reference to the overlay, which is declared before it and so destroyed after
    // it.
    if (const platform::Session session = platform::currentSession(); platform::isWayland(session)) {
        // GNOME has no layer shell: its extension places a window of the dial's instead.
        overlay_ = session == platform::Session::gnome ? platform::makeDialWindow() : platform::makeLayerOverlay();
        WaylandDial::Shell wayland;
        // Awake and focus are read when the dial asks, not when this is set up, so the quick dial
        // shows their state at that moment.
        wayland.quickDial = [self] {
            const AppDelegate* d = self.data();
            return makeQuickDial(d && d->awake_ && d->awake_->isOn(), d && d->focus_ && d->focus_->isOn());
        };
        // Tells the Wayland dial that the panel's dial is already on screen.
        wayland.otherDialShown = [self] {
            const AppDelegate* d = self.data();
            return d && d->panel_ && d->panel_->isVisible();
        };
        wayland.showCard = [self](const CardContent& card) {
            if (AppDelegate* d = self.data()) d->dispatch_->card().show(card);
        };
        waylandDial_ = std::make_unique<WaylandDial>(*overlay_, *threads_, std::move(wayland));
    }

    InputTick::Shell tick;
    tick.checkPasteboard = [self] {
        if (AppDelegate* d = self.data()) d->clips_->checkPasteboard();
    };
    // This question has a side effect: asking it starts or drops the watch on the mouse buttons,
    // so the watch follows click mode without a signal for its start or end.
    tick.clicking = [self] {
        AppDelegate* d = self.data();
        return d && d->watchClickMode();
    };
    tick.showDragTarget = [self] {
        if (AppDelegate* d = self.data()) d->panel_->showEmpty(QCursor::pos());
    };
    tick.openFileDial = [self](const DropContent& content) {
        if (AppDelegate* d = self.data()) d->dispatch_->dial().openFileDial(content);
    };
    tick.hideDragTarget = [self] {
        if (AppDelegate* d = self.data()) d->panel_->closeDial();
    };
    tick.openQuickDial = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->dial().openQuickDial();
    };
    tick.choose = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->dial().chooseAndClose();
    };
    tick.cancel = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->dial().cancelDial();
    };
    tick.dragEnded = [self] {
        if (AppDelegate* d = self.data()) d->dispatch_->dial().dragEnded();
    };
    // The tick works on the dispatch's own gesture engine, so the dispatch must exist by now.
    // tick_ is declared after dispatch_ and is destroyed before it. Nothing is sampled for it
    // until start().
    tick_ = std::make_unique<InputTick>(dispatch_->dial().engine(), platform::x11InputSampler(), std::move(tick));
}

// Called by the input tick. The watcher exists from the first call in click mode until the first
// call after it. If watch() gives none, the answer is still true and the next call tries again.
bool AppDelegate::watchClickMode()
{
    if (!dispatch_->dial().clicking()) {
        presses_.reset();
        return false;
    }
    // A click anywhere but on the dial ends click mode. X tells nothing of clicks in other
    // windows without a grab; the raw presses of every button do, however short the click.
    if (!presses_) {
        presses_ = platform::ButtonPresses::watch();
        // Queued, so a press is handled from the event loop and not inside the watcher's signal.
        // It can therefore arrive after click mode has ended, which is why pointerPressed() checks
        // the mode again.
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
        // Connected where the panel is made, so each signal is connected once however often the
        // panel is shown.
        connect(clipPanel_.get(), &ClipPanel::copied, this, [this] { dispatch_->clipCopied(); });
        connect(clipPanel_.get(), &ClipPanel::copyFailed, this,
                [this](const QString& text) { dispatch_->clipNotCopied(text); });
    }
    return *clipPanel_;
}

FloatPanel& AppDelegate::shelf()
{
    if (!shelf_) {
        shelf_ = std::make_unique<FloatPanel>();
        connect(shelf_.get(), &FloatPanel::openRequested, this,
                [](const QUrl& file) { QDesktopServices::openUrl(file); });
    }
    return *shelf_;
}

// Decides whether a press seen anywhere on the screen ends click mode. Presses on the dial are
// left alone, as the panel reports those itself through its clicked signal.
void AppDelegate::pointerPressed(int button, QPoint where)
{
    // The left, middle and right buttons click; the wheel's steps don't.
    if (button < 1 || button > 3 || !dispatch_->dial().clicking()) return;
    // The dial is round in a square window, so the distance from the centre counts, not the frame.
    // With a frame 200 wide the radius is 100: a press 60 across and 70 down is about 92 away and
    // on the dial, while 80 and 80 is about 113 away and counts as elsewhere, though it is inside
    // the frame. With the panel hidden, each press is elsewhere.
    const QRect frame = panel_->frameGeometry();
    const QPoint offset = where - frame.center();
    const bool onDial = panel_->isVisible() && std::hypot(offset.x(), offset.y()) <= frame.width() / 2.0;
    if (!onDial) dispatch_->dial().clickedElsewhere();
}

// Defined here because the header only declares the owned types, and unique_ptr needs them
// complete to delete them.
AppDelegate::~AppDelegate() = default;

void AppDelegate::start()
{
    // A second call would connect the signals again, and each drop or hot key would then be
    // handled twice.
    if (launched_) return;
    launched_ = true;

    // There is no menu bar of the app's own here; text fields get their editing keys from Qt.
    status_ = std::make_unique<QSystemTrayIcon>();
    status_->setToolTip(QStringLiteral("Kestrove"));
    status_->setContextMenu(&menu_);
    // Refreshed as the menu opens, so entries that changed without a signal are right when they
    // are seen.
    connect(&menu_, &QMenu::aboutToShow, this, &AppDelegate::refreshStatusItem);
    connect(status_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A plain click opens the menu too, as the right click does.
        if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
    });
    // Sets the first icon: shownAwake_ is still empty and so differs from either state.
    refreshStatusItem();

    Settings& settings = Settings::shared();
    // No earlier settings are passed, which marks this as the first application and not a change.
    dispatch_->applySettings(settings.prefs(), std::nullopt);

    QPointer<AppDelegate> self(this);
    useQtTranslations(turkishUI());
    // Qt's own texts change language before the dispatch applies the settings. Qt calls slots in
    // the order they were connected, so the panel's followSettings() below runs after both.
    connect(&settings, &Settings::changed, dispatch_.get(), [d = dispatch_.get()](const Prefs& old, const Prefs& now) {
        if (old.language != now.language) useQtTranslations(turkishUI());
        d->applySettings(now, old);
    });
    // A dial open while the settings change (from the settings window) shows the change.
    connect(&settings, &Settings::changed, panel_.get(), [p = panel_.get()] { p->followSettings(); });
    Dispatch* dispatch = dispatch_.get();
    connect(&card_, &ResultCard::putBack, &dispatch->jobs(), &JobLauncher::putBack);
    connect(focus_.get(), &FocusMode::changed, this, &AppDelegate::refreshStatusItem);
    connect(lid_.get(), &LidGuard::gettingHot, &dispatch->status(), &ShellStatus::lidGuardStopped);
    connect(hotKeys_.get(), &HotKeyCenter::pressed, dispatch, &Dispatch::handleHotAction);
    connect(awake_.get(), &KeepAwake::changed, &dispatch->status(), &ShellStatus::awakeChanged);
    // With the status object as its context, the call is dropped if that object is gone by then.
    QTimer::singleShot(12s, &dispatch->status(), &ShellStatus::checkSleepStuck);

    // Files received by an earlier run, and half-written results of a run that was killed,
    // are of no use any more.
    clearInbox();

    connect(panel_.get(), &DialPanel::dropped, dispatch, &Dispatch::takeDrop);
    connect(panel_.get(), &DialPanel::dragEntered, tick_.get(), &InputTick::dragEntered);
    connect(panel_.get(), &DialPanel::clicked, &dispatch->dial(), &DialSession::dialClicked);
    connect(panel_.get(), &DialPanel::dragAbandoned, &dispatch->dial(), &DialSession::dragAbandoned);
    // Drops here take the same path as the panel's, so the jobs behind them don't differ between
    // the two dials.
    if (waylandDial_) {
        connect(waylandDial_.get(), &WaylandDial::dropped, dispatch, &Dispatch::takeDrop);
        connect(waylandDial_.get(), &WaylandDial::actionChosen, dispatch, &Dispatch::runAction);
    }

    // Started after the panel's signals are connected, so a dial it opens already has somewhere to
    // send a drop or a click.
    tick_->start();

    // Under Wayland the compositor has the keys: its bindings, and on KDE Plasma the app's own
    // script, call the app's bus service to open a dial.
    if (const platform::Session session = platform::currentSession(); platform::isWayland(session)) {
        auto showCard = [this](const CardContent& card) { card_.showCard(card); };
        // Three cases: GNOME gets the extension's side, KWin gets the script, and another Wayland
        // compositor gets a null script, which leaves the bus service alone for the user's own
        // bindings to call.
        triggers_ = session == platform::Session::gnome
                        ? std::make_unique<CompositorTriggers>(platform::gnomeShellExtensions(), showCard)
                        : std::make_unique<CompositorTriggers>(
                              session == platform::Session::kwin ? platform::kwinDialKeysScript() : nullptr, showCard);
        if (waylandDial_) {
            connect(&triggers_->service(), &platform::DialTriggerService::triggered, waylandDial_.get(),
                    &WaylandDial::open);
            connect(triggers_.get(), &CompositorTriggers::extensionStopped, waylandDial_.get(),
                    &WaylandDial::closeDial);
        }
        // Started after the service and the dial are connected, so the first trigger finds its
        // receiver.
        triggers_->start(settings.prefs());
        connect(&settings, &Settings::changed, triggers_.get(),
                [t = triggers_.get()](const Prefs&, const Prefs& now) { t->follow(now); });
    }

    // A release found by the daily check is announced once; the tray then offers to install it.
    Updater& updater = Updater::shared();
    connect(&updater, &Updater::found, this, [this](const Release& release) { card_.showCard(releaseCard(release)); });
    connect(&updater, &Updater::stateChanged, this, &AppDelegate::refreshStatusItem);
    // The timer only asks once an hour; checkIfDue() decides whether a check is made. The zero
    // timer below asks for the first time once control is back in the event loop.
    connect(&updateTimer_, &QTimer::timeout, &updater, &Updater::checkIfDue);
    updateTimer_.start(1h);
    QTimer::singleShot(0, &updater, &Updater::checkIfDue);

    // The first start shows what the app does.
    if (!welcomeShown()) showWelcome();
}

void AppDelegate::showWelcome()
{
    presentWelcome(welcome_, Settings::shared().prefs());
}

void AppDelegate::installUpdate()
{
    installRelease(Updater::shared(), card_, *this);
}

// The tick and the triggers go first, so neither opens a dial while the rest shuts down. The tick
// exists from the constructor on, the triggers only after start() under Wayland.
void AppDelegate::stop()
{
    tick_->stop();
    if (triggers_) triggers_->stop();
    const ShellServices& services = dispatch_->services();
    if (services.keys) services.keys->stop();
    if (services.lid) services.lid->stop();
}

void AppDelegate::startedAgain()
{
    showSettings();
}

void AppDelegate::showSettings()
{
    // The view takes the ports and the clip history by reference and pointer, so they are made
    // first. In the header they stand before it and are destroyed after it.
    if (!settingsWindow_) {
        settingsPorts_ = std::make_unique<ShellSettingsPorts>(*hotKeys_, *dispatch_);
        settingsClips_ = std::make_unique<ShellClipHistory>(*clips_);
        settingsWindow_ = std::make_unique<SettingsView>(Settings::shared(), *settingsPorts_, settingsClips_.get());
    }
    settingsWindow_->present();
}

// Runs on many signals and on each opening of the menu, so it compares with what is shown and
// touches the menu or the icon only on a difference.
void AppDelegate::refreshStatusItem()
{
    StatusMenuState state = dispatch_->status().menuState();
    // The dispatch's state is completed here with the updater's: a version is filled in only while
    // a release is available to install.
    if (const Updater::State& update = Updater::shared().state(); update.kind == Updater::Kind::available)
        state.updateVersion = update.release.version;
    const QList<MenuEntry> entries = statusMenuEntries(state);
    // Without this test the menu would be emptied and filled again each time it is about to show,
    // even with the same entries.
    if (entries != shownEntries_) {
        QPointer<AppDelegate> self(this);
        fillStatusMenu(menu_, entries, [self](MenuCommand command) {
            if (AppDelegate* d = self.data()) d->dispatch_->status().runMenuCommand(command);
        });
        shownEntries_ = entries;
    }
    // Before start() there is no icon; shownAwake_ then stays as it is, so the icon is still drawn
    // at the first call that finds one.
    if (status_ && shownAwake_ != state.awakeOn) {
        status_->setIcon(statusIcon(state.awakeOn, brandColour()));
        shownAwake_ = state.awakeOn;
    }
}

} // namespace kestrove
