#pragma once

#include "card/CardContent.h"
#include "core/Prefs.h"
#include "platform/wayland/DialTriggerService.h"
#include "platform/wayland/GnomeExtension.h"
#include "platform/wayland/KWinScript.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kestrove {

// The chords of `prefs` as KWin's script registers them.
platform::KWinShortcuts kwinShortcuts(const Prefs& prefs);

// The card that says what keeps the GNOME Shell extension from firing the dials, for what the
// shell says of it and of itself; none when it runs and is this build's.
std::optional<CardContent> gnomeExtensionCard(const platform::GnomeExtensionStatus& status);

// What fires the dials under Wayland, where the compositor has the keys: the app's bus service,
// which its key bindings (sway, Hyprland), its KWin script and its GNOME Shell extension call;
// on KDE Plasma the script itself, put in place while the app runs and kept to the keys the
// settings hold; on GNOME the extension, which the app puts in the user's extensions folder
// and whose keys the service tells. A script that can't be put in place, that doesn't start,
// or that is not this build's shows a card; so does an extension that is missing, off, failing
// or of another version. Main thread only.
class CompositorTriggers final : public QObject {
    Q_OBJECT
public:
    // `script` is KWin's on a KDE Plasma session, `gnome` GNOME Shell's on a GNOME session,
    // none elsewhere.
    CompositorTriggers(std::unique_ptr<platform::DialKeysScript> script,
                       std::function<void(const CardContent&)> showCard, QObject* parent = nullptr);
    CompositorTriggers(std::unique_ptr<platform::GnomeShellExtensions> gnome,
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
    // Where a missing GNOME Shell extension is put; the user's extensions folder unless set.
    void setExtensionsFolder(const QString& folder) { extensionsFolder_ = folder; }

Q_SIGNALS:
    // The GNOME Shell extension stopped running: a dial it placed is nobody's to keep up.
    void extensionStopped();

private:
    void started(bool serving, const Prefs& prefs);
    void load(const platform::KWinShortcuts& shortcuts);
    void scriptReady(int version);
    // Asks the shell how the extension is, and puts it in place when it is missing.
    void checkExtension();
    void extensionChecked(const platform::GnomeExtensionStatus& status);
    // Shows `card`, once in a run for each title.
    void tell(const CardContent& card);

    std::unique_ptr<platform::DialKeysScript> script_;
    std::unique_ptr<platform::GnomeShellExtensions> gnome_;
    QString extensionsFolder_;
    bool extensionRunning_ = false; // as the shell said last
    QStringList told_;
    std::function<void(const CardContent&)> showCard_;
    platform::DialTriggerService service_;
    std::optional<platform::KWinShortcuts> loaded_;
    QTimer readyTimer_;
    bool ready_ = false;     // the script put in place last has said it runs
    bool cardShown_ = false; // one card of the script's a run is enough
};

} // namespace kestrove
