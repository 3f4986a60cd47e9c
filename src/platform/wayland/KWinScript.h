#pragma once

#include <QString>

#include <functional>
#include <memory>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// The dials' chords as KWin names them ("Alt+Z", see Bindings.h); `tools` is empty when the
// quick dial has none.
struct KWinShortcuts {
    QString files;
    QString tools;
    bool operator==(const KWinShortcuts&) const = default;
};

// The version the script tells the service when it starts (DialTriggerService::scriptReady);
// another number is a script that is not this build's.
inline constexpr int kKWinScriptVersion = 1;
// The name KWin knows our script by, so a stale one can be found and taken out.
inline constexpr char kKWinScriptName[] = "kestrove-dial-keys";

// The script's text: registers the chords and, when one is pressed, calls the service's OpenAt
// with the pointer's position; on start it calls Ready with its version.
QString kwinScriptSource(const KWinShortcuts& shortcuts);

// The compositor-side part of the dial keys where the app puts it in place itself (KDE Plasma):
// there while the app runs, gone when it ends. The app holds one; tests fake it.
class DialKeysScript {
public:
    virtual ~DialKeysScript() = default;
    // Puts the script for `shortcuts` in place, taking out one of ours that is there already
    // (left by an earlier run, or for other keys). `done` runs later on the calling thread with
    // an empty text when the script runs, else why not (in English, for the log).
    virtual void load(const KWinShortcuts& shortcuts, std::function<void(const QString& failure)> done) = 0;
    // Takes the script out again; waits for KWin's answer a moment, as it is called at quit.
    virtual void unload() = 0;
};

// KWin's scripting service on `bus`; the script file is written into `folder` (private to the
// user). Unloads on destruction.
std::unique_ptr<DialKeysScript> kwinDialKeysScript(const QDBusConnection& bus, const QString& folder);
// The same on the session bus, with the script in the user's runtime folder.
std::unique_ptr<DialKeysScript> kwinDialKeysScript();

} // namespace kestrove::platform
