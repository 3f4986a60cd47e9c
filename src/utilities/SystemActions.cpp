/*
 * Takes and saves screenshots, picks a colour off the screen, mutes the sound output, opens a
 * terminal, switches dark mode and starts a few desktop programs. A screenshot is grabbed on the
 * main thread, narrowed by the overlay or the primary monitor, then encoded on a worker, whose
 * answer is queued back to the main thread. Failures travel as exceptions inside the blocking
 * functions and become finished texts before they reach a callback. The SystemTools methods at the
 * end are thin adapters that turn these results into the shell's optional path and error pairs.
 */
#include "utilities/SystemActions.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/dbus/Overview.h"
#include "platform/files/FileSystem.h"
#include "platform/x11/Ewmh.h"
#include "platform/x11/ScreenCapture.h"
#include "platform/x11/X11Windows.h"
#include "tools/FileOperations.h"
#include "tools/ToolError.h"
#include "utilities/DesktopPrograms.h"
#include "utilities/ShotPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace kestrove {

using namespace std::chrono_literals;

namespace {
// Long enough for a raised window to be on top and redrawn on a busy desktop.
constexpr auto kRaiseSettle = 250ms;
} // namespace

QString screenshotName(const QDateTime& moment)
{
    // The time is written with dots, so 14:05:09 gives "Screenshot 2025-03-07 14.05.09.png".
    // saveScreenshot cuts the last four characters off to get the stem, so the extension has to
    // stay ".png".
    return localize("Screenshot") + QLatin1Char(' ') + moment.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
           QStringLiteral(".png");
}

QString saveScreenshot(const QImage& picture, const QDateTime& moment, const QString& desktop)
{
    const auto fail = [] { return ToolError(localize("The result couldn't be saved")); };
    // The null check comes first, so an empty picture fails without creating the Desktop folder.
    if (picture.isNull() || !QDir().mkpath(desktop)) throw fail();
    // Written under a hidden name in the Desktop itself, then renamed to the first free name:
    // no half-written picture ever carries the final name, and nothing is replaced.
    const QString temp = QDir(desktop).filePath(
        QStringLiteral(".kestrove-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
    // A failed save can leave a partial file behind, so the hidden one is removed before the error
    // goes out.
    if (!picture.save(temp, "PNG")) {
        QFile::remove(temp);
        throw fail();
    }
    const QString name = screenshotName(moment);
    const QString stem = name.chopped(4);
    // The callback names each attempt: counter 1 gives the plain name, counter 2 gives "Screenshot
    // 2025-03-07 14.05.09 2.png".
    const platform::Placed placed = platform::moveToFreeName(temp, desktop, [&](int counter) {
        return counter == 1 ? name : QStringLiteral("%1 %2.png").arg(stem).arg(counter);
    });
    if (placed.outcome != platform::MoveOutcome::moved) {
        QFile::remove(temp);
        throw fail();
    }
    // The path comes from the move, not from `name`, because a counter may have been added to it.
    return placed.path;
}

namespace {

// Encodes and places on a worker; the answer hops back to the main thread.
void saveInBackground(const QImage& picture, const QString& desktop, std::function<void(ShotOutcome)> done)
{
    // Read before the work is queued, so the file carries the time of the capture and not the
    // moment a worker got round to encoding it.
    const QDateTime moment = QDateTime::currentDateTime();
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    (void)QtConcurrent::run([picture, moment, desktop, app, done = std::move(done)]() mutable {
        ShotOutcome outcome;
        // Both outcomes end in the same ShotOutcome: either `saved` or `error` is filled, and the
        // exception never leaves the worker.
        try {
            outcome.saved = saveScreenshot(picture, moment, desktop);
        } catch (const std::exception& error) {
            outcome.error = errorText(error);
        }
        // When the application object is already gone there is no main thread loop to answer on,
        // and the result is dropped.
        if (app)
            QMetaObject::invokeMethod(
                app, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
    });
}

// Everything the overlays cover: every monitor, as the root window holds them.
QRect desktopArea()
{
    // Starts empty and grows to the bounding rectangle: two 1920x1080 monitors side by side give
    // 3840x1080. Without a screen it stays empty, and the callers then skip cover().
    QRect area;
    for (QScreen* screen : QGuiApplication::screens()) area |= screen->geometry();
    return area;
}

// The primary monitor in the root window's device pixels; empty when Qt doesn't run on X11
// (then the whole screen is taken).
QRect primaryInDevicePixels()
{
    if (!platform::onX11()) return {};
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect g = screen->geometry();
    // Qt's geometry is in scaled units while the grabbed picture is in device pixels: a size of
    // 1280x720 at ratio 1.5 becomes 1920x1080.
    const qreal ratio = screen->devicePixelRatio();
    return QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio), qRound(g.height() * ratio));
}

} // namespace

// Tries the window's own contents first; `frame` plays no part then. Only the fallback reads
// `frame`, as a rectangle in the pixels of the whole screen picture.
void captureWindow(quint32 window, const QRect& frame, const QString& desktop, std::function<void(ShotOutcome)> done)
{
    if (std::optional<QImage> own = platform::grabWindowContents(window))
        return saveInBackground(*own, desktop, std::move(done));
    // Without a compositor the screen holds only what is visible: the window is raised, and read
    // once the overlay is gone and what covered it has let it redraw.
    platform::raiseWindow(window);
    // The timer is tied to qApp, so the second grab runs on the main thread. A new grab is needed
    // because the frozen picture still shows whatever covered the window.
    QTimer::singleShot(kRaiseSettle, qApp, [frame, desktop, done = std::move(done)]() mutable {
        const std::optional<QImage> whole = platform::grabScreen();
        if (!whole) return done(ShotOutcome{std::nullopt, localize("The screen couldn't be captured")});
        saveInBackground(whole->copy(frame), desktop, std::move(done));
    });
}

void saveScreenCapture(const QImage& whole, const QRect& primary, const QString& desktop,
                       std::function<void(ShotOutcome)> done)
{
    // The intersection keeps the copy inside the picture, since QImage::copy would pad anything
    // beyond its edge with blank pixels.
    const QRect part = primary.isEmpty() ? whole.rect() : primary.intersected(whole.rect());
    saveInBackground(whole.copy(part), desktop, std::move(done));
}

void runScreenCapture(ShotKind kind, std::function<void(ShotOutcome)> done)
{
    // The screenshot key pressed again while the user is still picking: the picking goes on,
    // the second request ends as cancelled.
    static QPointer<ShotPicker> picking;
    // The QPointer turns null by itself once the overlay is destroyed, and that is what lets the
    // next request through.
    if (picking) {
        // Queued rather than called directly, so `done` doesn't run before this function has
        // returned to its caller.
        QMetaObject::invokeMethod(
            qApp, [done = std::move(done)] { done(ShotOutcome{}); }, Qt::QueuedConnection);
        return;
    }
    // The grab has to come before the overlay is created, otherwise the overlay would be in the
    // picture.
    const std::optional<QImage> whole = platform::grabScreen();
    if (!whole) {
        QMetaObject::invokeMethod(
            qApp,
            [done = std::move(done)] {
                done(ShotOutcome{std::nullopt, localize("The screen couldn't be captured")});
            },
            Qt::QueuedConnection);
        return;
    }
    const QString desktop = platform::desktopFolder();
    if (kind == ShotKind::screen) {
        saveScreenCapture(*whole, primaryInDevicePixels(), desktop, std::move(done));
        return;
    }

    std::vector<QRect> windows;
    std::vector<quint32> ids;
    if (kind == ShotKind::window) {
        // Our own windows are left out by process id, along with hidden ones and those not marked
        // normal, so none of them can be outlined or clicked.
        const qint64 ownPid = QCoreApplication::applicationPid();
        for (const platform::ClientWindow& w : platform::clientWindowsFrontFirst())
            if (w.normal && !w.hidden && w.pid != ownPid) {
                // The two lists run in parallel: index i in `windows` and in `ids` is the same
                // window, so they must always be filled together. Their front-first order decides
                // which window a click means.
                windows.push_back(w.frame);
                ids.push_back(w.id);
            }
    }
    const QImage frozen = *whole;
    // The callback holds its own copies of the picture and both lists, because it runs long after
    // this function has returned.
    auto* picker = new ShotPicker(
        frozen, kind, windows,
        [frozen, desktop, kind, windows, ids, done = std::move(done)](std::optional<QRect> chosen) mutable {
            if (!chosen) {
                done(ShotOutcome{});
                return;
            }
            // The picker hands back only a rectangle, so the window is found again by comparing
            // frames clipped to the picture. A window at x -100 and 500 wide is compared as x 0
            // and 400 wide. With equal frames the first, front-most one wins. If none matches, the
            // rectangle is cut from the frozen picture below.
            if (kind == ShotKind::window) {
                // The picker took the front-most window under the click.
                for (std::size_t i = 0; i < windows.size(); ++i)
                    if (windows[i].intersected(frozen.rect()) == *chosen)
                        return captureWindow(ids[i], *chosen, desktop, std::move(done));
            }
            saveInBackground(frozen.copy(*chosen), desktop, std::move(done));
        });
    if (const QRect area = desktopArea(); !area.isEmpty()) picker->cover(area);
    picking = picker;
    picker->present();
}

ColourSources systemColourSources()
{
    // Bundles the real portal and the real screen grab as functions, so pickScreenColour works the
    // same with whatever sources it is given.
    ColourSources sources;
    sources.portal = [](std::function<void(platform::PortalColour)> done) {
        platform::pickColourThroughPortal(std::move(done));
    };
    sources.grab = [] { return platform::grabScreen(); };
    return sources;
}

// Asks the portal first and uses the frozen screen with the loupe only when there is no portal or
// it reports itself unavailable. `done` gets a colour, an error text, or neither when the user
// cancelled.
void pickScreenColour(const ColourSources& sources,
                      std::function<void(std::optional<QColor>, std::optional<QString>)> done)
{
    // Copies `grab` out of `sources`, because the portal may answer after the caller's object is
    // gone.
    const auto onFrozenScreen = [grab = sources.grab](
                                    std::function<void(std::optional<QColor>, std::optional<QString>)> then) {
        // Asked again while the loupe is still up: the picking goes on, the second ends as cancelled.
        static QPointer<ColourPicker> picking;
        if (picking) return then(std::nullopt, std::nullopt);
        // A missing grab function is treated like a grab that failed and ends in the same error.
        const std::optional<QImage> whole = grab ? grab() : std::nullopt;
        if (!whole) return then(std::nullopt, localize("The screen couldn't be captured"));
        auto* picker = new ColourPicker(*whole, [then](std::optional<QColor> colour) { then(colour, std::nullopt); });
        if (const QRect area = desktopArea(); !area.isEmpty()) picker->cover(area);
        picking = picker;
        picker->present();
    };
    if (!sources.portal) return onFrozenScreen(std::move(done));
    sources.portal([onFrozenScreen, done = std::move(done)](platform::PortalColour answer) {
        switch (answer.outcome) {
        case platform::PortalColour::Outcome::picked: return done(answer.colour, std::nullopt);
        // A cancel in the portal is final: falling through to the loupe would ask the user a
        // second time.
        case platform::PortalColour::Outcome::cancelled: return done(std::nullopt, std::nullopt);
        case platform::PortalColour::Outcome::unavailable: return onFrozenScreen(done);
        }
    });
}

std::optional<bool> isOutputMuted(platform::AudioOutput& output)
{
    return output.muted();
}

std::optional<bool> isOutputMuted()
{
    // The output made here is a temporary that lives until the end of this statement, so it is
    // still there while the other overload asks it.
    return isOutputMuted(*platform::makeAudioOutput());
}

void setOutputMuted(bool muted, platform::AudioOutput& output)
{
    // The output reports a refusal as false; it becomes an exception here, so callers can't
    // overlook it.
    if (!output.setMuted(muted)) throw ToolError(localize("This speaker can't be muted"));
}

void setOutputMuted(bool muted)
{
    setOutputMuted(muted, *platform::makeAudioOutput());
}

bool openTerminal(const QString& path)
{
    const QFileInfo info(path);
    // Anything that isn't an existing folder resolves to its parent: "/a/b.txt" opens "/a", and so
    // does a path in "/a" that no longer exists.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Debian's chosen terminal first, then the desktops' own where that choice is not set up.
    for (const char* program : {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (found.isEmpty()) continue;
        QProcess terminal;
        terminal.setProgram(found);
        terminal.setWorkingDirectory(folder);
        terminal.setStandardInputFile(QProcess::nullDevice());
        // Detached, so the terminal outlives the app. True means only that the process started;
        // when a program is found but doesn't start, the loop goes on to the next one.
        if (terminal.startDetached()) return true;
    }
    return false;
}

namespace {

enum class DesktopKind { gnome, kde, other };

DesktopKind currentDesktop()
{
    // The variable is a colon-separated list, and the first name known here decides:
    // "ubuntu:GNOME" skips "ubuntu" and gives gnome. Unset or empty gives no names, hence `other`.
    const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) return DesktopKind::kde;
        if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Unity"), Qt::CaseInsensitive) == 0)
            return DesktopKind::gnome;
    }
    return DesktopKind::other;
}

// Runs a desktop tool; a tool that is missing, hangs or fails means the switch failed.
QString runDesktopTool(const QString& tool, const QStringList& arguments)
{
    // Exceptions are swallowed on purpose, so that a tool that couldn't run and one that ended
    // with a nonzero status both reach the single throw below.
    try {
        const CommandResult result = runCommand(tool, arguments, 10s);
        if (result.status == 0) return result.output;
    } catch (const std::exception&) {}
    throw ToolError(localize("Dark mode couldn't be switched"));
}

// KDE keeps the chosen colour scheme in kdeglobals, group General.
QString kdeColourScheme()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules say a relative path must be ignored, so it falls back to ~/.config just like
    // an unset variable.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    QFile file(config + QStringLiteral("/kdeglobals"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    bool general = false;
    // `general` follows the section headers, so the same key in another group is ignored. Within
    // [General], "ColorScheme=BreezeDark" loses its 12-character prefix and returns "BreezeDark".
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            general = line == QLatin1String("[General]");
        else if (general && line.startsWith(QLatin1String("ColorScheme=")))
            return line.mid(12).trimmed();
    }
    return {};
}

} // namespace

void runDarkModeScript()
{
    switch (currentDesktop()) {
    case DesktopKind::gnome: {
        const QString schema = QStringLiteral("org.gnome.desktop.interface");
        const QString key = QStringLiteral("color-scheme");
        // gsettings prints the value in quotes, as 'prefer-dark', so the text is searched rather
        // than compared. Any other value counts as light and is switched to dark.
        const bool dark = runDesktopTool(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key})
                              .contains(QLatin1String("prefer-dark"));
        runDesktopTool(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key,
                                                     dark ? QStringLiteral("default") : QStringLiteral("prefer-dark")});
        return;
    }
    case DesktopKind::kde: {
        // Judged by the scheme's name alone. An unreadable file or a missing entry gives an empty
        // name, which counts as light. Leaving a dark scheme always leads to BreezeLight,
        // whichever light scheme was set before.
        const bool dark = kdeColourScheme().contains(QLatin1String("dark"), Qt::CaseInsensitive);
        runDesktopTool(QStringLiteral("plasma-apply-colorscheme"),
                       {dark ? QStringLiteral("BreezeLight") : QStringLiteral("BreezeDark")});
        return;
    }
    case DesktopKind::other: break;
    }
    throw ToolError(localize("This desktop's dark mode can't be switched from here"));
}

void SystemTools::toggleDarkMode(std::function<void(std::optional<QString>)> done)
{
    // The worker only carries this pointer along; it is tested on the main thread, where the
    // answer runs.
    QPointer<SystemTools> self(this);
    QThreadPool::globalInstance()->start([self, done = std::move(done)] {
        std::optional<QString> error;
        try {
            runDarkModeScript();
        } catch (const std::exception& failure) {
            error = errorText(failure);
        }
        // Back on the main thread, and only while the tools are still there to answer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done, error] {
                if (self) done(error);
            },
            Qt::QueuedConnection);
    });
}

void SystemTools::captureScreen(ShotKind kind, std::function<void(std::optional<QString>, std::optional<QString>)> done)
{
    runScreenCapture(kind, [done = std::move(done)](const ShotOutcome& outcome) {
        // An empty error text means success or cancel. On a cancel `saved` is none as well, so the
        // shell receives two empty values.
        if (!outcome.error.isEmpty())
            done(std::nullopt, outcome.error);
        else
            done(outcome.saved, std::nullopt);
    });
}

std::optional<QString> SystemTools::openEmojiPicker()
{
    // Having nothing installed and failing to start what was found give different texts; none
    // means the program was started.
    const std::optional<DesktopProgram> picker = firstInstalled(emojiPickers());
    if (!picker) return localize("No emoji picker is installed");
    if (!startDesktopProgram(*picker)) return format(localize("%@ couldn't be started"), picker->program);
    return std::nullopt;
}

std::optional<QString> SystemTools::sendToNearbyDevice(const QStringList& files)
{
    const std::optional<DesktopProgram> sender = firstInstalled(nearbySenders());
    if (!sender) return localize("Nothing here can send files to a nearby device");
    // The files are handed to the program as it starts; what happens to them afterwards isn't
    // reported here.
    if (!startDesktopProgram(*sender, files)) return format(localize("%@ couldn't be started"), sender->program);
    return std::nullopt;
}

void SystemTools::openWindowOverview(std::function<void(bool)> done)
{
    QPointer<SystemTools> self(this);
    platform::openWindowOverview([self, done = std::move(done)](bool opened) {
        // The answer is dropped when the tools were destroyed while the desktop was still
        // replying.
        if (self) done(opened);
    });
}

} // namespace kestrove
