#pragma once

#include "card/CardContent.h"
#include "card/ResultCard.h"
#include "core/Action.h"
#include "core/Dial.h"
#include "core/Recipe.h"
#include "tools/JobContext.h"
#include "tools/JobResult.h"
#include "utilities/UtilityPorts.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// The services the shell talks to, each as a small interface: the card (CardPort, served by the
// result card), the utilities that keep state (utilities/UtilityPorts.h, served by each
// utility), and here the dial window, the threads and the desktop. The composition root plugs
// in the real ones, the tests plug in fakes. A service a test leaves out is simply absent (a
// null pointer, an empty function), and the shell then says so on the card.

namespace kestrove {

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

// The work of a job: runs on a worker with its context and never throws.
using JobBody = std::function<JobResult(const JobContext& ctx)>;

// Opens the editor window of an action whose row in the tool table runs an editor; the window
// hands its save work to `done`, which runs it as a job of the same request. False when the
// action has no editor.
using EditorLauncher =
    std::function<bool(const Action& action, const QStringList& files, const std::function<void(JobBody)>& done)>;

// A recipe job's work for one input: its finished file. Throws with the finished text.
using RecipeRunner = std::function<QString(const JobContext& ctx, const QString& file, const Recipe& recipe)>;

} // namespace kestrove
