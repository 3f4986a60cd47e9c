/*
 * Stands in for the services a `Dispatch` works with, so that a test can run it without a desktop,
 * a thread or a real wait. `Shell` owns the fakes, hands their addresses to the dispatch in a
 * `ShellServices`, and gives them one `Log`, in which calls to different fakes keep their order. A
 * test sets the answers in the fakes' public fields, acts through `dispatch`, and then reads the
 * log and the recorded values. The fakes answer callbacks before the call returns, but background
 * work and timers wait in `FakeThreads` until the test runs them.
 */
#pragma once

// Fakes of the services the shell's dispatch talks to. Each records what it was asked in one
// shared log, so that a test reads the road an action took.

#include "app/Dispatch.h"
#include "core/FileDials.h"
#include "core/Settings.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <deque>
#include <map>
#include <memory>

namespace kestrove::testing {

using Log = QStringList;

// Contents are kept in `shown` and stay out of the log; hiding is logged. `last` gives a default
// card when none was shown.
struct FakeCard final : CardPort {
    explicit FakeCard(Log& shared) : log(shared) {}
    void showCard(const CardContent& content) override { shown << content; }
    void hideCard() override { log << "card.hide"; }
    CardContent last() const { return shown.isEmpty() ? CardContent{} : shown.last(); }
    Log& log;
    QList<CardContent> shown;
};

// Closing keeps `shown`, `at` and `chosen`, so a test can still read what was open. `chosen` is
// the test's to set: tracking the pointer records points and picks nothing.
struct FakeDial final : DialPort {
    explicit FakeDial(Log& shared) : log(shared) {}
    void openDial(const Dial& dial, QPoint centre) override
    {
        shown = dial;
        open = true;
        log << "dial.open " + dial.key;
        at = centre;
    }
    void trackPointer(QPoint point) override { tracked << point; }
    void closeDial() override
    {
        open = false;
        log << "dial.close";
    }
    std::optional<Action> chosenAction() const override { return chosen; }
    Dial shownDial() const override { return shown; }
    Log& log;
    Dial shown;
    bool open = false;
    QPoint at;
    QList<QPoint> tracked;
    std::optional<Action> chosen;
};

// Folder requests answer with `foldersOpen` before they return, and the choosers give back
// `folder` and `files` as the test set them, by default nothing. Copied texts go to `copied` and
// not to the log.
struct FakeDesktop final : DesktopPort {
    explicit FakeDesktop(Log& shared) : log(shared) {}
    QPoint pointer() const override { return at; }
    quint64 heldModifiers() const override { return modifiers; }
    void copyText(const QString& text) override { copied << text; }
    void revealFiles(const QStringList& paths, std::function<void(bool)> done) override
    {
        log << "reveal " + paths.join(',');
        done(foldersOpen);
    }
    void openFolder(const QString& path, std::function<void(bool)> done) override
    {
        log << "open " + path;
        done(foldersOpen);
    }
    bool foldersOpen = true; // whether anything can show a folder
    void playDoneSound() override { log << "sound.done"; }
    std::optional<QString> chooseFolder(const QString& prompt, const QString& startIn) override
    {
        log << "chooseFolder " + prompt + " in " + startIn;
        return folder;
    }
    QStringList chooseFiles() override
    {
        log << "chooseFiles";
        return files;
    }
    QString downloadsFolder() const override { return downloads; }
    bool sleepDisplay() override
    {
        log << "display.sleep";
        return displayCanSleep;
    }
    bool displayCanSleep = true;

    Log& log;
    QPoint at{500, 400};
    quint64 modifiers = 0;
    QStringList copied;
    std::optional<QString> folder;
    QStringList files;
    QString downloads = QStringLiteral("/home/u/Downloads");
};

// Work and timers run only when the test says so: `runWork` runs the waiting background work
// and then the main thread's queue; `advance` moves the clock and fires what is due.
struct FakeThreads final : ShellThreads {
    void background(Work work) override { pending.push_back(std::move(work)); }
    void after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        // Keyed by the absolute due time. Timers due at the same moment keep the order in which
        // they were added, as a multimap does for equal keys.
        timers.emplace(now + delay, std::move(work));
    }
    void runWork()
    {
        // Takes each work out before running it, so a work may queue another, which then runs in
        // the same loop. What it posts while running goes on the main queue first, and the
        // function it returns goes behind that.
        while (!pending.empty()) {
            Work work = std::move(pending.front());
            pending.pop_front();
            const MainPoster post = [this](std::function<void()> f) { mainQueue.push_back(std::move(f)); };
            std::function<void()> then = work(post);
            if (then) mainQueue.push_back(std::move(then));
        }
        // Main-thread functions run after all the waiting work. Background work that they ask for
        // stays in `pending` until the next `runWork`.
        drainMain();
    }
    void drainMain()
    {
        while (!mainQueue.empty()) {
            auto f = std::move(mainQueue.front());
            mainQueue.pop_front();
            f();
        }
    }
    // Steps from one due time to the next instead of jumping to the end, so a timer set by another
    // is measured from the moment that one fired. In an advance of 200 ms from 0, a timer due at
    // 100 that sets one for 50 more sees it fire at 150. Work that the timers queue still needs
    // `runWork` or `drainMain`.
    void advance(std::chrono::milliseconds by)
    {
        const auto until = now + by;
        while (!timers.empty() && timers.begin()->first <= until) {
            const auto due = timers.begin();
            now = due->first;
            // Moved out and erased before the call, because the function may add timers itself and
            // must not be found due again.
            std::function<void()> fire = std::move(due->second);
            timers.erase(due);
            fire();
        }
        now = until;
    }
    std::deque<Work> pending;
    std::deque<std::function<void()>> mainQueue;
    std::multimap<std::chrono::milliseconds, std::function<void()>> timers;
    std::chrono::milliseconds now{0};
};

struct FakeAwake final : KeepAwakePort {
    explicit FakeAwake(Log& shared) : log(shared) {}
    bool isOn() const override { return on; }
    QString statusText() const override { return on ? (lid ? "Awake, lid" : "Awake") : "Keep awake is off"; }
    void start(std::optional<double> hours, bool lidToo, std::function<void(bool)> done) override
    {
        // Logs the hours or a dash, then the lid: "awake.start 2 lid", or "awake.start -" for no
        // hours and no lid.
        log << QStringLiteral("awake.start %1%2").arg(hours ? QString::number(*hours) : "-", lidToo ? " lid" : "");
        on = works;
        lid = lidToo;
        if (done) done(works);
    }
    void stop() override
    {
        log << "awake.stop";
        on = false;
    }
    Log& log;
    bool on = false;
    bool lid = false;
    bool works = true;
};

struct FakeLid final : LidGuardPort {
    explicit FakeLid(Log& shared) : log(shared) {}
    bool isOn() const override { return on; }
    void start(std::function<void(bool, const QString&)> done) override
    {
        log << "lid.start";
        // A refused start leaves the guard off and gives a reason; a granted one gives an empty
        // text.
        on = allowed;
        done(allowed, allowed ? QString() : QStringLiteral("Refused, and why"));
    }
    void stop() override
    {
        log << "lid.stop";
        on = false;
    }
    void isSleepDisabled(std::function<void(bool)> done) override { done(sleepDisabled); }
    void letSleepAgain(std::function<void(bool)> done) override
    {
        log << "lid.letSleepAgain";
        done(repairs);
    }
    Log& log;
    bool on = false;
    bool allowed = true;
    bool sleepDisabled = false;
    bool repairs = true;
};

struct FakeFocus final : FocusPort {
    explicit FakeFocus(Log& shared) : log(shared) {}
    bool isOn() const override { return on; }
    std::optional<QString> start() override
    {
        log << "focus.start";
        // A refusal is returned before `on` changes; no text means that focus began.
        if (refusal) return refusal;
        on = true;
        return std::nullopt;
    }
    void stop() override
    {
        log << "focus.stop";
        on = false;
    }
    Log& log;
    bool on = false;
    std::optional<QString> refusal;
};

// Neither `start` nor `stop` changes `on`: the test sets it, separately from the `answer` that
// `start` gives.
struct FakeKeys final : KeyLockPort {
    explicit FakeKeys(Log& shared) : log(shared) {}
    bool isOn() const override { return on; }
    Start start() override
    {
        log << "keys.start";
        return answer;
    }
    void stop() override { log << "keys.stop"; }
    Log& log;
    bool on = false;
    Start answer = Start::locked;
};

struct FakeTools final : SystemToolsPort {
    explicit FakeTools(Log& shared) : log(shared) {}
    bool isOutputMuted() override
    {
        // Only reading the mute state fails when `broken` is set; setting it still works and is
        // logged.
        if (broken) throw ToolError(QStringLiteral("This speaker can't be muted"));
        return muted;
    }
    void setOutputMuted(bool value) override
    {
        log << QStringLiteral("tools.mute %1").arg(value);
        muted = value;
    }
    void toggleDarkMode(std::function<void(std::optional<QString>)> done) override
    {
        log << "tools.darkMode";
        done(darkModeError);
    }
    void captureScreen(ShotKind kind, std::function<void(std::optional<QString>, std::optional<QString>)> done) override
    {
        log << "tools.capture " + caseName(kind);
        done(shot, shotError);
    }
    bool openTerminal(const QString& path) override
    {
        log << "tools.terminal " + path;
        return terminalOpens;
    }
    bool terminalOpens = true;
    void pickColour(std::function<void(std::optional<QColor>, std::optional<QString>)> done) override
    {
        log << "tools.pickColour";
        done(picked, pickError);
    }
    std::optional<QString> openEmojiPicker() override
    {
        log << "tools.emoji";
        return emojiError;
    }
    std::optional<QString> sendToNearbyDevice(const QStringList& files) override
    {
        log << "tools.send " + files.join(',');
        return sendError;
    }
    void openWindowOverview(std::function<void(bool)> done) override
    {
        log << "tools.overview";
        done(overview);
    }
    Log& log;
    std::optional<QColor> picked;
    std::optional<QString> pickError;
    std::optional<QString> emojiError;
    std::optional<QString> sendError;
    bool overview = true;
    bool muted = false;
    bool broken = false;
    std::optional<QString> darkModeError;
    std::optional<QString> shot;
    std::optional<QString> shotError;
};

// A dispatch wired to fakes, with its own settings and a temporary folder for its files.
struct Shell {
    explicit Shell(const std::function<void(ShellServices&)>& customize = {})
        : card(log),
          dial(log),
          desktop(log),
          awake(log),
          lid(log),
          focus(log),
          keys(log),
          tools(log),
          settings(defaults)
    {
        // The services point at this object's own members and the lambdas hold `this`, so a
        // `Shell` must not be copied or moved.
        ShellServices s;
        s.card = &card;
        s.dial = &dial;
        s.desktop = &desktop;
        s.threads = &threads;
        s.settings = &settings;
        s.awake = &awake;
        s.lid = &lid;
        s.focus = &focus;
        s.keys = &keys;
        s.tools = &tools;
        // The clipboard history's panel and the shelf, as the app plugs them in.
        s.windows.clipboard = [this] { log << QStringLiteral("clipboard.show"); };
        s.windows.shelf = [this](const QStringList& files) { log << QStringLiteral("shelf.add ") + files.join(u','); };
        s.engines = unavailableEngines();
        s.registerHotKeys = [this](const QMap<QString, HotKey>& given) {
            log << QStringLiteral("hotKeys.register %1").arg(given.size());
            return refusedKeys;
        };
        s.showStatusItem = [this](bool shown) { log << QStringLiteral("status.shown %1").arg(shown); };
        s.menuChanged = [this] { ++menuChanges; };
        s.makeInboxFolder = [this] {
            // Throws before counting, so a failure uses up no number. The folders are
            // `tmp/kestrove-inbox/1`, then `2` and so on under `root`, made before the path is
            // returned.
            if (inboxFails) throw ToolError(QStringLiteral("No room"));
            const QString folder = root.filePath(QStringLiteral("tmp/kestrove-inbox/%1").arg(++inboxFolders));
            QDir().mkpath(folder);
            return folder;
        };
        s.jobContext = [this](const Prefs& prefs) {
            ++contexts;
            JobContext ctx;
            ctx.temporaryFolder = root.filePath("tmp");
            ctx.downloadsFolder = root.filePath("Downloads");
            ctx.savingFolder = prefs.saveFolderURL(ctx.downloadsFolder);
            return ctx;
        };
        // Runs last before the dispatch is built, so a test can replace any service set above;
        // after that the services belong to the dispatch.
        if (customize) customize(s);
        dispatch = std::make_unique<Dispatch>(std::move(s));
    }

    QString path(const QString& name) const { return root.filePath(name); }
    // A request as a job of this shell gets it, context and all.
    JobRequest request(const Action& action, const QStringList& files, bool dropped = false, bool partial = false)
    {
        JobRequest made{action, files, dropped, partial};
        // Taken through the dispatch, so a `jobContext` put in by `customize` is used here too.
        // With the default one, this call also adds to `contexts`.
        made.context = dispatch->services().jobContext(settings.prefs());
        return made;
    }

    // Declared ahead of the fakes because they keep references to it; likewise `defaults` comes
    // before `settings`, which is made from it.
    Log log;
    QTemporaryDir root;
    FakeCard card;
    FakeDial dial;
    FakeDesktop desktop;
    FakeThreads threads;
    FakeAwake awake;
    FakeLid lid;
    FakeFocus focus;
    FakeKeys keys;
    FakeTools tools;
    MemorySettingsStore defaults;
    Settings settings;
    QList<HotAction> refusedKeys;
    int menuChanges = 0;
    int inboxFolders = 0;
    int contexts = 0; // job contexts taken
    bool inboxFails = false;
    // Declared last and so destroyed first, while the fakes and settings it points to are still
    // there.
    std::unique_ptr<Dispatch> dispatch;
};

// Writes `data` into the file at `path`; whether it could.
inline bool touch(const QString& path, const QByteArray& data = "x")
{
    QFile f(path);
    // Replaces what the file held. The folder must exist already, or opening fails and the answer
    // is false.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace kestrove::testing
