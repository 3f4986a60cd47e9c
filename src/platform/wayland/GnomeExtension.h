#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// The GNOME Shell extension that fires the dials on a GNOME Wayland session (data/gnome-shell/):
// it calls the trigger service's Ready with this version when it sees the app, asks Keys for
// the accelerators, and OpenAt when one is pressed (or, from GNOME 46, Alt during a drag).
inline constexpr char kGnomeExtensionUuid[] = "dial@kestrove.org";
inline constexpr int kGnomeExtensionVersion = 1;

// The app carries the extension in two forms: the imports of GNOME 43 and 44, and the ES
// modules GNOME 45 and later load.
enum class GnomeExtensionForm { none, imports43, modules45 };

// The form a shell of `shellVersion` ("43.9", "46.alpha") loads; none for a shell older than
// 43 or a version that can't be read.
GnomeExtensionForm gnomeExtensionForm(const QString& shellVersion);

// Writes the extension's files of `form` into <extensionsFolder>/<uuid>/, each only when what
// is there differs, each replaced whole or not at all. Nothing is written through a symbolic
// link: the folder is the user's, and a link planted in it must not lead the app elsewhere.
// Empty when the files are in place, else why not (in English, for the log).
QString installGnomeExtension(const QString& extensionsFolder, GnomeExtensionForm form);
// Where the user's extensions live: $XDG_DATA_HOME/gnome-shell/extensions.
QString gnomeExtensionsFolder();

// What the running shell says of the extension.
struct GnomeExtensionStatus {
    enum class State {
        missing,   // the shell doesn't know it (not installed, or installed since the shell started)
        enabled,   // running
        disabled,  // there, not enabled
        error,     // it failed; `error` says how
        outOfDate, // the shell won't load it: not made for this version of the shell
        other,     // anything else, and no answer from the shell (`error` says why)
    };
    QString shellVersion; // "43.9"; empty when the shell didn't say
    State state = State::other;
    int version = 0; // the installed extension's version; 0 when it has none
    QString error;
};

// GNOME Shell's view of the extension over its org.gnome.Shell.Extensions service. The app
// holds one on a GNOME session; tests fake it.
class GnomeShellExtensions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Asks the shell; `done` runs later on the calling thread, never before status returns.
    virtual void status(std::function<void(const GnomeExtensionStatus&)> done) = 0;

Q_SIGNALS:
    // The extension's state changed, or the shell restarted: ask again.
    void changed();
};

// The shell on `bus`.
std::unique_ptr<GnomeShellExtensions> gnomeShellExtensions(const QDBusConnection& bus);
// The same on the session bus.
std::unique_ptr<GnomeShellExtensions> gnomeShellExtensions();

} // namespace kestrove::platform
