#include "app/CompositorTriggers.h"

#include "app/JobCompletion.h"
#include "core/Chords.h"
#include "core/Texts.h"
#include "platform/wayland/Bindings.h"

#include <QDebug>

namespace kestrove {

namespace {

QString kwinName(const Chord& chord)
{
    return platform::kwinShortcut({chord.flags, chord.key});
}

} // namespace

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
    readyTimer_.setSingleShot(true);
    readyTimer_.setInterval(10000);
    connect(&readyTimer_, &QTimer::timeout, this, [this] {
        qWarning("KWin loaded the dial keys' script but it never said it runs");
        if (cardShown_) return;
        cardShown_ = true;
        CardContent card = errorCard(localize("KDE Plasma didn't start Kestrove's dial keys"));
        card.detail = localize("Until Kestrove starts again, the dial opens only for some programs' drags.");
        showCard_(card);
    });
    connect(&service_, &platform::DialTriggerService::scriptReady, this, &CompositorTriggers::scriptReady);
}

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
    follow(prefs);
}

void CompositorTriggers::follow(const Prefs& prefs)
{
    if (!script_ || !service_.running()) return;
    const platform::KWinShortcuts shortcuts = kwinShortcuts(prefs);
    if (loaded_ == shortcuts) return;
    load(shortcuts);
}

void CompositorTriggers::load(const platform::KWinShortcuts& shortcuts)
{
    loaded_ = shortcuts;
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
    if (!script_) return;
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

void CompositorTriggers::stop()
{
    readyTimer_.stop();
    if (script_ && loaded_) script_->unload();
    loaded_.reset();
    service_.stop();
}

} // namespace kestrove
