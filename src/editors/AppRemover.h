#pragma once

#include "tools/JobResult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrove {

// What a desktop entry says of its app: its name in the interface language and the command
// line it starts, split as the desktop entry rules quote it.
struct DesktopEntry {
    QString name;
    QString program;       // the first word of Exec
    QStringList arguments; // the words after it, without the field codes (%f, %U, ...)
    QString flatpakId;     // X-Flatpak, for an entry that a sandboxed app exported
};
DesktopEntry parseDesktopEntry(const QByteArray& text, bool turkish);

// An app the user installed for themselves: a self-contained app image, a desktop entry in
// the user's applications folder (with its program when that lies in the home folder), or a
// sandboxed app installed for this user only.
struct RemovableApp {
    enum class Kind { appImage, desktopEntry, flatpak };
    Kind kind = Kind::desktopEntry;
    QString id;        // the desktop entry's id, without ".desktop"
    QString name;      // what the user calls it
    QStringList items; // the app's own files and folders, all moved together
    // A program the entry starts that may not be the app's alone (a script an interpreter
    // runs): offered with the leftovers, for the user to keep.
    QStringList programs;
    QString executable; // the program that runs while the app is open; may be empty
};

// The user's folders an app leaves things in.
struct LeftoverPlaces {
    QString home;
    QString config; // $XDG_CONFIG_HOME
    QString data;   // $XDG_DATA_HOME
    QString cache;  // $XDG_CACHE_HOME
    QString state;  // $XDG_STATE_HOME
    static LeftoverPlaces current();
    static LeftoverPlaces inside(const QString& home); // the default places under a home folder
};

// Whether an id is made only of what desktop entry ids may hold (letters, digits, "_", "-",
// "."), with no empty, "." or ".." part, so that no path built from it leaves its folder.
bool isValidAppId(const QString& id);

// Checks that the dropped item is an app the user may remove and says which. Throws ToolError
// "This app can't be identified", "Apps that come with the system stay" or "Kestrove can't
// remove itself" (`ownProgram`: this program's executable, and the app image it runs from).
RemovableApp checkRemovableApp(const QString& path, const LeftoverPlaces& places, const QStringList& ownProgram);

// Whether the app runs now, so that it must be quit first.
bool isAppRunning(const RemovableApp& app);

struct Leftover {
    QString url;
    QString label; // localized: "The app", "Program", "App data", "Caches", "Settings", "Logs", "Login item"
    qint64 size = 0;
    friend bool operator==(const Leftover&, const Leftover&) = default;
};

// The app's own items first ("The app"), then the programs it may share ("Program"), then what
// it left in the user's folders.
QList<Leftover> findLeftovers(const RemovableApp& app, const LeftoverPlaces& places);

// The places named after the app's id and, for a name that is long and uncommon enough, its
// name, that exist and lie inside their folder once links are resolved.
QList<Leftover> leftoverCandidates(const QString& id, const QString& name, const LeftoverPlaces& places);

// Moves each item to the Trash, in order, recording each move so Undo can put it back; a
// failure is recorded and the next item follows. `before` is the size moved. Never throws.
JobResult trashAll(const QStringList& items);

} // namespace kestrove
