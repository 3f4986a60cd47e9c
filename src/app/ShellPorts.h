#pragma once

#include "core/Action.h"
#include "core/Dial.h"
#include "core/Recipe.h"
#include "tools/CardContent.h"
#include "tools/JobContext.h"
#include "tools/JobResult.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// The services the shell's dispatch talks to, each as a small interface: the app plugs in the
// real windows and desktop services, the tests plug in fakes. A service that is not built yet
// is simply absent (a null pointer), and the shell then says so on the card.

namespace kestrove {

// The result card.
class CardPort {
public:
    virtual ~CardPort() = default;
    virtual void showCard(const CardContent& content) = 0;
    virtual void hideCard() = 0;
};

// The dial window.
class DialPort {
public:
    virtual ~DialPort() = default;
    virtual void openDial(const Dial& dial, QPoint centre) = 0;
    virtual void trackPointer(QPoint point) = 0;
    virtual void closeDial() = 0;
    // What a drop or release would run now; none over no slice or "More".
    virtual std::optional<Action> chosenAction() const = 0;
    // The dial the window shows (or showed last).
    virtual Dial shownDial() const = 0;
};

// Where the shell's work runs besides the main thread's event loop.
class ShellThreads {
public:
    // Queues a closure onto the main thread; safe to call from any thread.
    using MainPoster = std::function<void(std::function<void()>)>;
    // Blocking work for a worker thread. It must not touch main-thread state: it sends updates
    // through `post` and returns what the main thread does once it is done.
    using Work = std::function<std::function<void()>(const MainPoster& post)>;

    virtual ~ShellThreads() = default;
    virtual void background(Work work) = 0;
    // Runs `work` on the main thread once `delay` has passed.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// What the shell asks of the desktop.
class DesktopPort {
public:
    virtual ~DesktopPort() = default;
    // The pointer's position on the screen and the modifier keys held now (core/Modifiers.h bits).
    virtual QPoint pointer() const = 0;
    virtual quint64 heldModifiers() const = 0;
    virtual void copyText(const QString& text) = 0;
    // Both tell `done` later whether anything could show the files or the folder.
    virtual void revealFiles(const QStringList& paths, std::function<void(bool opened)> done) = 0;
    virtual void openFolder(const QString& path, std::function<void(bool opened)> done) = 0;
    virtual void playDoneSound() = 0;
    // Modal choosers, the folder's starting in `startIn`, the files' in the home folder; none
    // or empty when cancelled.
    virtual std::optional<QString> chooseFolder(const QString& prompt, const QString& startIn) = 0;
    virtual QStringList chooseFiles() = 0;
    // The user's Downloads folder; empty when the desktop names none.
    virtual QString downloadsFolder() const = 0;
    // Turns the displays off until the next input; false when they can't be turned off here.
    virtual bool sleepDisplay() = 0;
};

// Keep awake.
class KeepAwakePort {
public:
    virtual ~KeepAwakePort() = default;
    virtual bool isOn() const = 0;
    virtual QString statusText() const = 0;
    // `done` runs on the main thread once it is known whether the computer is kept awake.
    virtual void start(std::optional<double> hours, bool lidToo, std::function<void(bool awake)> done) = 0;
    virtual void stop() = 0;
};

// Keeping the computer awake with the lid closed. Its answers come later, on the main thread.
class LidGuardPort {
public:
    virtual ~LidGuardPort() = default;
    virtual bool isOn() const = 0;
    virtual void start(std::function<void(bool on)> done) = 0;
    virtual void stop() = 0;
    // Whether sleep is held off while the guard of this run is not on.
    virtual void isSleepDisabled(std::function<void(bool disabled)> done) = 0;
    // Lets the computer sleep again; true when it worked.
    virtual void letSleepAgain(std::function<void(bool done)> done) = 0;
};

class FocusPort {
public:
    virtual ~FocusPort() = default;
    virtual bool isOn() const = 0;
    // None when focus mode is on; otherwise the finished text of why it can't be.
    virtual std::optional<QString> start() = 0;
    virtual void stop() = 0;
};

class KeyLockPort {
public:
    enum class Start { locked, needsPermission, failed };
    virtual ~KeyLockPort() = default;
    virtual bool isOn() const = 0;
    virtual Start start() = 0;
    virtual void stop() = 0;
};

// The smaller system tools. Each answers on the main thread; `error` is a finished text.
class SystemToolsPort {
public:
    virtual ~SystemToolsPort() = default;
    // Throws ToolError with the finished text when the sound can't be read or changed.
    virtual bool isOutputMuted() = 0;
    virtual void setOutputMuted(bool muted) = 0;
    virtual void toggleDarkMode(std::function<void(std::optional<QString> error)> done) = 0;
    // `path` none and no error: the user cancelled.
    virtual void captureScreen(ShotKind kind,
                               std::function<void(std::optional<QString> path, std::optional<QString> error)> done) = 0;
    // False when no terminal program could be started.
    virtual bool openTerminal(const QString& path) = 0;
};

// The clipboard history's panel and the floating shelf.
class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    // Opens the history's panel at the pointer.
    virtual void showHistory() = 0;
    // Puts files on the shelf and shows it.
    virtual void addToShelf(const QStringList& files) = 0;
};

// The work of a job: runs on a worker with its context and never throws.
using JobBody = std::function<JobResult(const JobContext& ctx)>;

// Opens the editor window of an editor action; the window hands its save work to `done`,
// which runs it as a job. False when there is no editor for the action yet.
using EditorLauncher = std::function<bool(const Action& action, const QStringList& files,
                                          const std::function<void(JobBody)>& done)>;

// One step of a recipe job: the finished file of one input. Throws with the finished text.
using RecipeRunner = std::function<QString(const JobContext& ctx, const QString& file, const Recipe& recipe)>;

} // namespace kestrove
