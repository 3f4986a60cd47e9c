#pragma once

#include "core/Action.h"
#include "platform/sound/Pulse.h"
#include "utilities/UtilityPorts.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestrove {

// The small system tools of the quick dial and the file dial.

// ---- Screenshots

// "Screenshot 2025-03-07 14.05.09.png": the localized word, then the moment in plain digits.
QString screenshotName(const QDateTime& moment);

// Writes the picture as PNG into `desktop` (made when missing) under the name of `moment`, or
// that name with " 2", " 3" before the extension when it is taken; never replaces a file.
// Returns the saved path; throws ToolError "The result couldn't be saved". Blocks while it
// encodes: safe on a worker thread.
QString saveScreenshot(const QImage& picture, const QDateTime& moment, const QString& desktop);

// How a screenshot ended: saved, cancelled (neither field set), or failed with the error's text.
struct ShotOutcome {
    std::optional<QString> saved;
    QString error;
};

// Takes a screenshot on the main thread and saves it to the Desktop: the primary monitor at
// once for `screen`; for `area` and `window` a frozen picture of the screen on which the user
// drags a rectangle or clicks a window (Esc cancels). `done` runs on the main thread once the
// file is saved (the PNG is written on a worker), the user cancelled, or it failed.
void runScreenCapture(ShotKind kind, std::function<void(ShotOutcome)> done);

// The same from a picture already taken, for `screen`: the part of `whole` in `primary` (all
// of it when empty) saved to `desktop`.
void saveScreenCapture(const QImage& whole, const QRect& primary, const QString& desktop,
                       std::function<void(ShotOutcome)> done);

// ---- Mute

// Whether the default output is muted; none when that can't be told.
std::optional<bool> isOutputMuted(platform::AudioOutput& output);
std::optional<bool> isOutputMuted();

// Throws ToolError "This speaker can't be muted" when there is no default output or it refuses.
void setOutputMuted(bool muted, platform::AudioOutput& output);
void setOutputMuted(bool muted);

// ---- Terminal

// Opens the desktop's terminal (x-terminal-emulator, else GNOME's, KDE's, Xfce's or xterm) in
// the folder itself, or in the folder that holds a file. Returns whether one could be started.
bool openTerminal(const QString& path);

// ---- Dark mode

// Flips between dark and light in the desktop's own setting: GNOME's colour scheme through
// gsettings, KDE Plasma's colour scheme through plasma-apply-colorscheme (Breeze Dark and
// Breeze Light). Throws ToolError when this desktop has no switch we know, or the switch failed.
// Blocks while the desktop's tool runs: call it off the main thread.
void runDarkModeScript();

// ---- The shell's way in

// The tools above as the shell asks for them; each answers on the main thread.
class SystemTools final : public QObject, public SystemToolsPort {
public:
    explicit SystemTools(QObject* parent = nullptr) : QObject(parent) {}

    // A state that can't be read counts as not muted, so the tool then mutes.
    bool isOutputMuted() override { return kestrove::isOutputMuted().value_or(false); }
    void setOutputMuted(bool muted) override { kestrove::setOutputMuted(muted); }
    // The desktop's own switch can take a moment: it runs on a worker.
    void toggleDarkMode(std::function<void(std::optional<QString> error)> done) override;
    void captureScreen(ShotKind kind,
                       std::function<void(std::optional<QString> path, std::optional<QString> error)> done) override;
    bool openTerminal(const QString& path) override { return kestrove::openTerminal(path); }
};

} // namespace kestrove
