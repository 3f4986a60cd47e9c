#pragma once

#include "core/Prefs.h"
#include "core/SettingsStore.h"

#include <QObject>

namespace kestrove {

// The one place the settings live while the app runs. Holds the current Prefs, writes them to
// the user defaults ("prefs") after every change that changes something, keeps the interface
// language in step and tells the shell. Main thread only.
class Settings final : public QObject {
    Q_OBJECT
public:
    // The one instance of the run, made on first use in the store given to useStore (the app's
    // defaults file), or in memory when none was given.
    static Settings& shared();
    // Names the store of shared(); the app calls it once, before anything uses the settings.
    static void useStore(SettingsStore& store);

    // Reads "prefs" from `defaults` (defaults where it is missing or unreadable) and sets the
    // interface language from it. Nothing is written and nobody is told while it starts.
    explicit Settings(SettingsStore& defaults, QObject* parent = nullptr);

    const Prefs& prefs() const { return prefs_; }

    // Replaces the settings, then runs the change step with the replaced value: when the new
    // value equals the old one nothing is written and nobody is told; otherwise "prefs" is
    // stored (unless the record can't be written), the interface language and the
    // "AppleLanguages" entry follow a changed language, and changed is emitted once.
    void setPrefs(const Prefs& prefs);

Q_SIGNALS:
    // After every change that changed something, once the new value is stored: for the shell,
    // which applies it, and for the views that show a setting.
    void changed(const Prefs& old, const Prefs& now);

private:
    void prefsChanged(const Prefs& old);

    SettingsStore& defaults_;
    Prefs prefs_;
};

// Whether the interface is Turkish for a language setting: the desktop's language for system.
bool turkishFor(AppLanguage language);

} // namespace kestrove
