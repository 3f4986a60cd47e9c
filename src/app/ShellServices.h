#pragma once

#include "app/ShellPorts.h"
#include "core/HotKey.h"
#include "core/Prefs.h"
#include "tools/Engines.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

namespace kestrove {

class Settings;

// The windows the shell opens, each plugged in here by the composition root; one left empty
// (as in a test) makes its action or menu item end on a card that says it isn't available.
struct ShellWindows {
    std::function<void()> clipboard;                     // the clipboard history panel
    std::function<void(const QStringList& files)> shelf; // the floating shelf, with what was dropped
    std::function<void()> music;                         // the music player
    std::function<void()> settings;                      // the settings window
    std::function<void()> welcome;                       // the welcome window
    std::function<void()> installUpdate;                 // the updater
};

// The services the shell works with. The first four are always there; a test may leave the
// others absent, and their actions then end on a card that says so.
struct ShellServices {
    CardPort* card = nullptr;
    DialPort* dial = nullptr;
    DesktopPort* desktop = nullptr;
    ShellThreads* threads = nullptr;
    Settings* settings = nullptr;
    KeepAwakePort* awake = nullptr;
    LidGuardPort* lid = nullptr;
    FocusPort* focus = nullptr;
    KeyLockPort* keys = nullptr;
    SystemToolsPort* tools = nullptr;
    Engines engines = unavailableEngines();
    EditorLauncher openEditor;
    RecipeRunner runRecipe;
    ShellWindows windows;
    // Replaces the global shortcuts and answers the actions whose shortcut was refused.
    std::function<QList<HotAction>(const QMap<QString, HotKey>&)> registerHotKeys;
    // Shows or hides the tray icon.
    std::function<void(bool)> showStatusItem;
    // Called after every change of what the tray menu shows.
    std::function<void()> menuChanged;
    // A new folder of the inbox for received files; throws with the system's reason.
    std::function<QString()> makeInboxFolder;
    // A new job context for the settings as they are now.
    std::function<JobContext(const Prefs&)> jobContext = [](const Prefs& p) { return JobContext::current(p); };
};

} // namespace kestrove
