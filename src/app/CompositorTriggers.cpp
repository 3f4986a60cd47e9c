/*
 * Lets the compositor's own keys open the dial under Wayland, and tells the user when that doesn't
 * work. A bus service receives the calls; on KWin a script with the chosen shortcuts makes them,
 * on GNOME an extension that gets its keys from the service. start() brings up the service and
 * then calls follow(), which also runs at later settings changes. KWin's script has to report back
 * in time after loading, while GNOME's extension is checked at the start and whenever the shell
 * announces a change. Failures become cards, shown sparingly so that repeated checks don't repeat
 * them.
 */
#include "app/CompositorTriggers.h"

#include "app/JobCompletion.h"
#include "core/Chords.h"
#include "core/Format.h"
#include "core/Texts.h"
#include "platform/wayland/Bindings.h"

#include <QDebug>
#include <QPointer>

namespace kestrove {

namespace {

QString kwinName(const Chord& chord)
{
    return platform::kwinShortcut({chord.flags, chord.key});
}

QString gnomeName(const Chord& chord)
{
    return platform::gnomeAccelerator({chord.flags, chord.key});
}

} // namespace

// Turns the extension's state into advice for the user; no card means there is nothing to tell.
std::optional<CardContent> gnomeExtensionCard(const platform::GnomeExtensionStatus& status)
{
    using State = platform::GnomeExtensionStatus::State;
    // Tested before the version, or a shell that gave no answer could be reported as one that
    // can't run the extension.
    if (status.state == State::other) return std::nullopt;
    CardContent card;
    // Comes before the states, since advice to turn the extension on is of no use where this shell
    // has no form of it to run.
    if (platform::gnomeExtensionForm(status.shellVersion) == platform::GnomeExtensionForm::none) {
        card = errorCard(localize("This version of GNOME can't run Kestrove's extension"));
        card.detail = localize("The dial needs GNOME 43 or later; XWayland programs' drags still open it.");
        return card;
    }
    switch (status.state) {
    case State::missing:
        card = errorCard(localize("Turn on Kestrove's extension for GNOME"));
        card.detail = localize("Log out and back in once, then turn on Kestrove in the Extensions app.");
        return card;
    case State::disabled:
        card = errorCard(localize("Kestrove's extension for GNOME is off"));
        card.detail =
            format(localize("Turn on Kestrove in the Extensions app, or run: %@"),
                   QStringLiteral("gnome-extensions enable ") + QString::fromLatin1(platform::kGnomeExtensionUuid));
        return card;
    case State::error:
        card = errorCard(localize("GNOME couldn't start Kestrove's extension"));
        card.detail = localize("Log out and back in. Until then only XWayland programs' drags open the dial.");
        return card;
    case State::outOfDate:
        card = errorCard(localize("GNOME says Kestrove's extension is not made for this version"));
        card.detail = localize("Until Kestrove is updated, only XWayland programs' drags open the dial.");
        return card;
    // Enabled is not enough: the shell may still run the files it loaded at login, so the version
    // has to match as well.
    case State::enabled:
        if (status.version == platform::kGnomeExtensionVersion) return std::nullopt;
        card = errorCard(localize("Another version of Kestrove's extension is running in GNOME"));
        card.detail = localize("Log out and back in to start this version's.");
        return card;
    case State::other: break;
    }
    return std::nullopt;
}

// With no chord for the quick keys, tools keeps its default and only the file dial gets a
// shortcut.
platform::KWinShortcuts kwinShortcuts(const Prefs& prefs)
{
    platform::KWinShortcuts shortcuts;
    shortcuts.files = kwinName(fileDialChord(prefs.fileKey));
    if (const auto quick = quickDialChord(prefs.quickKeys)) shortcuts.tools = kwinName(*quick);
    return shortcuts;
}

CompositorTriggers::CompositorTriggers(std::unique_ptr<platform::DialKeysScript> script,
                                       std::function<void(const CardContent&)> showCard, QObject* parent)
    : QObject(parent), script_(std::move(script)), showCard_(std::move(showCard))
{
    // Runs from a successful load until the script reports. If 10 seconds pass without that, KWin
    // took the script but it isn't working.
    readyTimer_.setSingleShot(true);
    readyTimer_.setInterval(10000);
    connect(&readyTimer_, &QTimer::timeout, this, [this] {
        qWarning("KWin loaded the dial keys' script but it never said it runs");
        // One card a run for KWin, whichever failure comes first; the log still gets each of them.
        if (cardShown_) return;
        cardShown_ = true;
        CardContent card = errorCard(localize("KDE Plasma didn't start Kestrove's dial keys"));
        card.detail = localize("Until Kestrove starts again, the dial opens only for some programs' drags.");
        showCard_(card);
    });
    connect(&service_, &platform::DialTriggerService::scriptReady, this, &CompositorTriggers::scriptReady);
}

// Passes on an empty script of the exact type, as a bare nullptr would fit both constructors.
// script_ stays null here, and a set gnome_ is what picks the GNOME path in the other methods.
CompositorTriggers::CompositorTriggers(std::unique_ptr<platform::GnomeShellExtensions> gnome,
                                       std::function<void(const CardContent&)> showCard, QObject* parent)
    : CompositorTriggers(std::unique_ptr<platform::DialKeysScript>(), std::move(showCard), parent)
{
    gnome_ = std::move(gnome);
    extensionsFolder_ = platform::gnomeExtensionsFolder();
    if (gnome_)
        connect(gnome_.get(), &platform::GnomeShellExtensions::changed, this, &CompositorTriggers::checkExtension);
}

// May follow an earlier stop(): loaded_ is empty by then, so the script is not unloaded twice.
CompositorTriggers::~CompositorTriggers()
{
    stop();
}

void CompositorTriggers::start(const Prefs& prefs)
{
    started(service_.start(), prefs);
}

void CompositorTriggers::start(const QDBusConnection& bus, uint callerUid, const Prefs& prefs)
{
    started(service_.start(bus, callerUid), prefs);
}

void CompositorTriggers::started(bool serving, const Prefs& prefs)
{
    // Without the name the script's calls would reach whoever holds it: no script then.
    if (!serving) {
        qWarning("The dial keys' bus service is not there: %s", qPrintable(service_.error()));
        return;
    }
    // The keys are handed over before the extension is checked. On GNOME this is the one step that
    // needs no answer from the shell.
    follow(prefs);
    if (gnome_) checkExtension();
}

// Called for any change of the settings, not just of the keys. On GNOME the service simply gets
// the names again, with an empty one for no quick keys. On KWin a change of, say, the accent gives
// the same shortcuts as loaded_ and ends here, without reloading the script.
void CompositorTriggers::follow(const Prefs& prefs)
{
    if (gnome_) {
        const std::optional<Chord> quick = quickDialChord(prefs.quickKeys);
        service_.setKeys(gnomeName(fileDialChord(prefs.fileKey)), quick ? gnomeName(*quick) : QString());
        return;
    }
    if (!script_ || !service_.running()) return;
    const platform::KWinShortcuts shortcuts = kwinShortcuts(prefs);
    if (loaded_ == shortcuts) return;
    load(shortcuts);
}

void CompositorTriggers::load(const platform::KWinShortcuts& shortcuts)
{
    // Noted before KWin answers, so another follow() with the same keys doesn't load the script
    // twice. It stays noted after a failure too, so only different keys or a new start try again.
    loaded_ = shortcuts;
    // The new script has to report for itself; the word of the one before it no longer counts.
    ready_ = false;
    readyTimer_.stop();
    script_->load(shortcuts, [this](const QString& failure) {
        if (failure.isEmpty()) {
            // The script's word may come before KWin's answer that it ran it.
            if (!ready_) readyTimer_.start();
            return;
        }
        qWarning("The dial keys' script is not in KWin: %s", qPrintable(failure));
        if (cardShown_) return;
        cardShown_ = true;
        CardContent card = errorCard(localize("KDE Plasma didn't take Kestrove's dial keys"));
        card.detail = localize("Until Kestrove starts again, the dial opens only for some programs' drags.");
        showCard_(card);
    });
}

void CompositorTriggers::scriptReady(int version)
{
    // The GNOME extension reports through the same signal as KWin's script, so the path is chosen
    // here.
    if (gnome_) {
        if (version == platform::kGnomeExtensionVersion) return;
        qWarning("A GNOME Shell extension of version %d answered; this build's is %d", version,
                 platform::kGnomeExtensionVersion);
        // What the shell says of it tells the user what to do.
        return checkExtension();
    }
    if (!script_) return;
    // Set even for a wrong version: the script does run, so the timer must not claim later that it
    // never started.
    ready_ = true;
    readyTimer_.stop();
    if (version == platform::kKWinScriptVersion) return;
    qWarning("A dial keys' script of version %d answered; this build's is %d", version, platform::kKWinScriptVersion);
    if (cardShown_) return;
    cardShown_ = true;
    CardContent card = errorCard(localize("Another version of Kestrove's dial keys is running in KDE Plasma"));
    card.detail = localize("Quit Kestrove and start it again.");
    showCard_(card);
}

void CompositorTriggers::checkExtension()
{
    if (!gnome_) return;
    // The answer may come after this object is gone, so it is dropped then.
    QPointer<CompositorTriggers> self(this);
    gnome_->status([self](const platform::GnomeExtensionStatus& status) {
        if (self) self->extensionChecked(status);
    });
}

// Handles one answer in a fixed order: signal a stop, put this build's files in place, then tell
// the user.
void CompositorTriggers::extensionChecked(const platform::GnomeExtensionStatus& status)
{
    using State = platform::GnomeExtensionStatus::State;
    const bool running = status.state == State::enabled;
    // Sent only on the step from running to not running: enabled to disabled sends it, disabled to
    // missing doesn't. A shell that gives no answer counts as not running.
    if (extensionRunning_ && !running) Q_EMIT extensionStopped();
    extensionRunning_ = running;
    if (status.state == State::other) {
        // The shell is restarting, or does not answer: it is asked again when it comes back.
        qWarning("GNOME Shell said nothing of its extensions: %s", qPrintable(status.error));
        return;
    }
    if (status.state == State::error) qWarning("GNOME Shell's extension failed: %s", qPrintable(status.error));
    // This build's files in place for the next login, where they are missing or another
    // version's.
    const platform::GnomeExtensionForm form = platform::gnomeExtensionForm(status.shellVersion);
    // Also done for a disabled or an enabled extension of another version, so that the next login
    // the card asks for finds the right files. A shell with no fitting form gets none.
    if (form != platform::GnomeExtensionForm::none &&
        (status.state == State::missing || status.version != platform::kGnomeExtensionVersion)) {
        if (const QString failure = platform::installGnomeExtension(extensionsFolder_, form); !failure.isEmpty()) {
            qWarning("The GNOME Shell extension could not be put in place: %s", qPrintable(failure));
            CardContent card = errorCard(localize("Kestrove couldn't put its extension for GNOME in place"));
            card.detail = localize("Only XWayland programs' drags open the dial.");
            // Ends here so that the advice to log in again, which can't help without the files,
            // doesn't follow.
            return tell(card);
        }
    }
    if (const std::optional<CardContent> card = gnomeExtensionCard(status)) tell(*card);
}

// Each title is shown once, so a repeated check stays quiet while a different problem still gets
// its card.
void CompositorTriggers::tell(const CardContent& card)
{
    if (told_.contains(card.title)) return;
    told_ << card.title;
    qWarning("The dials' keys on GNOME: %s", qPrintable(card.title));
    showCard_(card);
}

// The timer goes first so that no card appears while stopping. The script is unloaded before the
// service gives up its place, so its keys don't call a service that is gone.
void CompositorTriggers::stop()
{
    readyTimer_.stop();
    if (script_ && loaded_) script_->unload();
    loaded_.reset();
    service_.stop();
}

} // namespace kestrove
