#pragma once

#include "card/CardContent.h"
#include "core/Prefs.h"
#include "platform/wayland/DialTriggerService.h"
#include "platform/wayland/KWinScript.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace kestrove {

// The chords of `prefs` as KWin's script registers them.
platform::KWinShortcuts kwinShortcuts(const Prefs& prefs);

// What fires the dials under Wayland, where the compositor has the keys: the app's bus service,
// which its key bindings (sway, Hyprland) and its KWin script call, and on KDE Plasma the
// script itself, put in place while the app runs and kept to the keys the settings hold. A
// script that can't be put in place, that doesn't start, or that is not this build's shows a
// card. Main thread only.
class CompositorTriggers final : public QObject {
    Q_OBJECT
public:
    // `script` is KWin's on a KDE Plasma session, none elsewhere.
    CompositorTriggers(std::unique_ptr<platform::DialKeysScript> script,
                       std::function<void(const CardContent&)> showCard, QObject* parent = nullptr);
    ~CompositorTriggers() override;

    // Takes the bus name on the session bus and puts the script in place for `prefs`.
    void start(const Prefs& prefs);
    // The same on `bus` (tests).
    void start(const QDBusConnection& bus, uint callerUid, const Prefs& prefs);
    // The settings changed: the script again when the chords did.
    void follow(const Prefs& prefs);
    // At quit: the script comes out of the compositor, the bus name is given back.
    void stop();

    platform::DialTriggerService& service() { return service_; }
    // How long a script put in place has to say it runs.
    void setReadyTimeout(int ms) { readyTimer_.setInterval(ms); }

private:
    void started(bool serving, const Prefs& prefs);
    void load(const platform::KWinShortcuts& shortcuts);
    void scriptReady(int version);

    std::unique_ptr<platform::DialKeysScript> script_;
    std::function<void(const CardContent&)> showCard_;
    platform::DialTriggerService service_;
    std::optional<platform::KWinShortcuts> loaded_;
    QTimer readyTimer_;
    bool ready_ = false;     // the script put in place last has said it runs
    bool cardShown_ = false; // one card a run is enough
};

} // namespace kestrove
