/*
 * Checks the desktop actions: taking screenshots, picking an area, a window or a colour, muting
 * the speaker, opening a terminal, switching dark mode, choosing emoji and sending files. Programs
 * of the desktop are replaced by shell scripts on PATH that log their arguments, and the audio
 * output and colour sources by small fakes. What needs real windows runs in a child process on an
 * X server of the test's own: startRole names a role registered here, whose function does the work
 * there and returns a text saying what went wrong. Screenshots and colours are delivered through
 * callbacks, so a test stores the answer and, unless it comes at once, runs the event loop until
 * it is there.
 */
#include "utilities/SystemActions.h"
#include "utilities/ShotPicker.h"

#include "core/Texts.h"
#include "platform/x11/Ewmh.h"
#include "platform/x11/ScreenCapture.h"
#include "tools/ToolError.h"

#include "platform/TestRoles.h"
#include "support/TestServers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    // May be called several times for one variable; the value put back at the end is the one from
    // before the first call.
    void set(const char* name, const QByteArray& value)
    {
        // Saves only on the first call. A test that sets DISPLAY twice would otherwise get its own
        // first value back at the end.
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        for (auto it = saved_.begin(); it != saved_.end(); ++it) {
            // A variable that didn't exist before is removed, since an empty one is not the same
            // as none to the programs that read it.
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    // The value each variable had before the test; an empty optional means that it was not set.
    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

// A stand-in for a desktop tool: a shell script put first on PATH.
void fakeTool(const QTemporaryDir& bin, const QString& name, const QString& body)
{
    QFile file(bin.filePath(name));
    // Opening for writing empties an existing file, so calling this again with the same name swaps
    // the tool for another.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    // Closing writes out what is still buffered, so the script is complete before anything can
    // start it.
    file.close();
    // Without the execute permission a search along PATH would pass the script over.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that doesn't exist yet reads as empty, so a test can poll a log before the tool has
// written it. Trimming drops the last line break, so a log of two lines splits into two parts and
// not three.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// One plain colour, which PNG keeps exactly, so a saved copy can be compared pixel for pixel.
QImage testPicture()
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    return picture;
}

} // namespace

TEST(Screenshots, NamesCarryTheWordOfTheInterfaceAndAPlainStamp)
{
    // Hour, minute and second each have a digit that needs care: 9 must come out as 09, and dots
    // stand where a clock would show colons.
    const QDateTime moment(QDate(2025, 3, 7), QTime(14, 5, 9));
    setTurkishUI(false);
    EXPECT_EQ(screenshotName(moment), "Screenshot 2025-03-07 14.05.09.png");
    setTurkishUI(true);
    EXPECT_EQ(screenshotName(moment), "Ekran görüntüsü 2025-03-07 14.05.09.png");
    // The language is shared by the whole process, so it goes back to English before anything else
    // depends on it.
    setTurkishUI(false);
    EXPECT_EQ(screenshotName(QDateTime(QDate(2025, 12, 31), QTime(0, 0, 0))), "Screenshot 2025-12-31 00.00.00.png");
}

TEST(Screenshots, SavedUnderAFreeNameInTheDesktopFolder)
{
    setTurkishUI(false);
    QTemporaryDir home;
    const QString desktop = home.filePath("Desktop"); // missing until the first save
    const QDateTime moment(QDate(2025, 3, 7), QTime(14, 5, 9));
    const QString first = saveScreenshot(testPicture(), moment, desktop);
    // The same moment gives the same name, which is now taken, so " 2" is added before the ending
    // and the first picture stays.
    const QString second = saveScreenshot(testPicture(), moment, desktop);
    EXPECT_EQ(first, desktop + "/Screenshot 2025-03-07 14.05.09.png");
    EXPECT_EQ(second, desktop + "/Screenshot 2025-03-07 14.05.09 2.png");
    EXPECT_EQ(QImage(second).pixelColor(5, 5), QColor(10, 200, 30));
    // Hidden files are counted as well, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(desktop).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";

    // An ordinary file stands where a folder would be needed, so the Desktop folder below it can't
    // be created, whatever rights the test runs with.
    QFile blocker(home.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    try {
        saveScreenshot(testPicture(), moment, home.filePath("file/Desktop"));
        ADD_FAILURE() << "saved below a file";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.text(), "The result couldn't be saved");
    }
}

TEST(Screenshots, AScreenshotOfTheScreenLandsOnTheDesktopOfTheHome)
{
    kestrove::testing::XServer x;
    REQUIRE_RUNNING(x);
    // A window of another client, in a colour the test looks for in the saved picture.
    xcb_connection_t* c = x.connection();
    kestrove::testing::makeWindow(c, x.root(), 100, 120, 200, 100, 0);
    // xcb collects requests in a buffer; without the flush the server might not hear of the window
    // before the picture is taken.
    xcb_flush(c);
    QTest::qWait(200);

    QTemporaryDir home;
    ScopedEnv env;
    // Everything the capture looks up through the home folder now lies in the temporary one, so no
    // picture lands on the real desktop.
    env.set("HOME", home.path().toUtf8());
    // The configuration can name another desktop folder, so the user's own must not be read
    // either.
    env.set("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    env.set("DISPLAY", x.display().toUtf8());
    std::optional<ShotOutcome> outcome;
    runScreenCapture(ShotKind::screen, [&](ShotOutcome o) { outcome = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 15000));
    ASSERT_TRUE(outcome->saved) << outcome->error.toStdString();
    EXPECT_TRUE(outcome->saved->startsWith(home.filePath("Desktop/Screenshot ")));
    const QImage saved(*outcome->saved);
    ASSERT_EQ(saved.size(), QSize(1280, 800)) << "the whole screen: Qt runs offscreen here, so no monitor is known";
    // The window covers x from 100 to 300 and y from 120 to 220, so this point lies inside it and
    // (10, 10) lies on the bare screen.
    EXPECT_EQ(saved.pixelColor(150, 150), QColor(0x33, 0x66, 0x99));
    EXPECT_NE(saved.pixelColor(10, 10), QColor(0x33, 0x66, 0x99));

    // A display nobody serves. The failure has to arrive through the callback as an error text, in
    // the same way as a success.
    env.set("DISPLAY", ":999");
    // Without this the wait below would be satisfied by the outcome of the first capture.
    outcome.reset();
    runScreenCapture(ShotKind::screen, [&](ShotOutcome o) { outcome = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_FALSE(outcome->saved);
    EXPECT_EQ(outcome->error, "The screen couldn't be captured");
}

TEST(Screenshots, OnlyThePrimaryMonitorIsTakenForTheScreen)
{
    QImage whole(300, 100, QImage::Format_RGB32);
    whole.fill(Qt::black);
    QImage right(100, 100, QImage::Format_RGB32);
    right.fill(Qt::red);
    // Only the last third, x from 200 on, is red. A picture cut at the wrong place would show
    // black in its middle.
    for (int y = 0; y < 100; ++y)
        for (int xx = 200; xx < 300; ++xx) whole.setPixelColor(xx, y, Qt::red);
    QTemporaryDir home;
    std::optional<ShotOutcome> outcome;
    // The rectangle is the primary monitor within the whole picture: 100 x 100 pixels that start
    // at x = 200.
    saveScreenCapture(whole, QRect(200, 0, 100, 100), home.path(), [&](ShotOutcome o) { outcome = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    ASSERT_TRUE(outcome->saved);
    const QImage saved(*outcome->saved);
    EXPECT_EQ(saved.size(), QSize(100, 100));
    EXPECT_EQ(saved.pixelColor(50, 50), QColor(Qt::red));
}

namespace {

// True only if the tool started, ended within 10 seconds and reported success. The wait blocks
// this process's event loop, so the overlay handles the input in the wait that comes after.
bool xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start("xdotool", arguments);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// Waits for the picker's overlay to be on the screen; the screenshot then goes on by itself.
bool pickerShown()
{
    return QTest::qWaitFor(
        [] {
            // Asked again on every pass, as the overlay may not exist at first. The short inner
            // wait of 50 ms lets the outer one keep trying until its own 5 seconds are over.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (dynamic_cast<ShotPicker*>(w) && w->isVisible() && QTest::qWaitForWindowExposed(w, 50)) return true;
            return false;
        },
        5000);
}

// Starts a capture, waits for the overlay, plays the user with act and then waits for the answer.
// The result is empty when the overlay never shows, when act fails or when no answer comes within
// 10 seconds; otherwise it is what the callback received, a cancel included.
std::optional<ShotOutcome> capture(ShotKind kind, const std::function<bool()>& act)
{
    std::optional<ShotOutcome> outcome;
    runScreenCapture(kind, [&](ShotOutcome o) { outcome = o; });
    if (!pickerShown() || !act()) return std::nullopt;
    (void)QTest::qWaitFor([&] { return outcome.has_value(); }, 10000);
    return outcome;
}

// The interactive kinds for real: Qt of this child process runs on the test's X server, and
// xdotool plays the user.
const test::RoleRegistration shotRole("shot-pick", []() -> QString {
    const QString desktop = qEnvironmentVariable("HOME") + "/Desktop";
    // Where the window manager put the test window's inside (200 x 100).
    const int left = qEnvironmentVariable("SHOT_X").toInt();
    const int top = qEnvironmentVariable("SHOT_Y").toInt();
    const auto at = [](int v) { return QString::number(v); };

    auto area = capture(ShotKind::area, [&] {
        // Dragged from (20, 10) to (170, 80) within the window, which makes an area of 150 x 70.
        // The stop half way gives the overlay a movement with the button held, as a real drag
        // would.
        return xdotool({"mousemove", at(left + 20), at(top + 10), "mousedown", "1", "mousemove", at(left + 100),
                        at(top + 50), "mousemove", at(left + 170), at(top + 80), "mouseup", "1"});
    });
    if (!area || !area->saved) return "no area screenshot: " + (area ? area->error : QString("no answer"));
    const QImage areaPicture(*area->saved);
    if (areaPicture.size() != QSize(150, 70))
        return QStringLiteral("the area is %1x%2").arg(areaPicture.width()).arg(areaPicture.height());
    // The first and the last pixel both show the window's colour, so the area is neither shifted
    // nor reaching past the window.
    if (areaPicture.pixelColor(0, 0) != QColor(0x33, 0x66, 0x99) ||
        areaPicture.pixelColor(149, 69) != QColor(0x33, 0x66, 0x99))
        return "the area doesn't show the window under it";

    auto cancelled = capture(ShotKind::window, [] { return xdotool({"key", "Escape"}); });
    // A cancel does give an answer, but one with neither a file nor an error text.
    if (!cancelled || cancelled->saved || !cancelled->error.isEmpty()) return "Esc did not cancel";

    auto window = capture(ShotKind::window, [&] {
        return xdotool({"mousemove", at(left + 100), at(top + 50), "click", "1"});
    });
    if (!window || !window->saved) return "no window screenshot";
    const QImage windowPicture(*window->saved);
    // The picture may include the frame the window manager drew, so it can be up to 60 pixels
    // larger than the inside of 200 x 100, but never smaller.
    if (windowPicture.width() < 200 || windowPicture.height() < 100 || windowPicture.width() > 260 ||
        windowPicture.height() > 160)
        return QStringLiteral("the window picture is %1x%2").arg(windowPicture.width()).arg(windowPicture.height());
    if (windowPicture.pixelColor(windowPicture.width() / 2, windowPicture.height() / 2) != QColor(0x33, 0x66, 0x99))
        return "the window picture doesn't show the window";
    // The area and the window make two files; a third would mean that the cancelled capture had
    // been saved too.
    const int files = QDir(desktop).entryList(QDir::Files).size();
    if (files != 2) return QStringLiteral("%1 files on the Desktop").arg(files);
    // An empty text stands for success; the other texts returned here name the step that failed.
    return {};
});

} // namespace

TEST(Screenshots, AnAreaOrAWindowIsPickedOnTheFrozenScreen)
{
    // The flag asks for a server with a window manager, which waitManaged below depends on.
    kestrove::testing::XServer x(true);
    REQUIRE_RUNNING(x);
    REQUIRE_PROGRAM("xdotool");
    xcb_connection_t* c = x.connection();
    const xcb_window_t window = kestrove::testing::makeWindow(c, x.root(), 100, 120, 200, 100, 0);
    xcb_flush(c);
    ASSERT_TRUE(x.waitManaged(window));
    // Waits until the window really is the active one, so nothing covers it when the child freezes
    // the screen.
    ASSERT_TRUE(x.run("xdotool", {"windowactivate", "--sync", QString::number(window)}));
    QTest::qWait(200);
    // The window manager may have moved the window to make room for its frame, so the server is
    // asked where the inside begins and the position passed to makeWindow is not relied on.
    auto* origin = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x.root(), 0, 0), nullptr);
    ASSERT_TRUE(origin);
    const int left = origin->dst_x;
    const int top = origin->dst_y;
    // xcb replies are allocated with malloc and belong to the caller.
    std::free(origin);

    QTemporaryDir home;
    QProcessEnvironment env;
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("DISPLAY", x.display());
    // This process runs Qt offscreen; the child needs real windows that xdotool can reach.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("SHOT_X", QString::number(left));
    env.insert("SHOT_Y", QString::number(top));
    QProcess child;
    // The name must be the one the role was registered under above.
    test::startRole(child, "shot-pick", env);
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}

namespace {

// Holds one picker over a plain 400 x 300 picture for the length of a scope. The picker may delete
// itself once it has answered, so it is watched through a QPointer and deleted here only if it is
// still there.
struct PickerRun {
    // Two layers: the outer one stays empty until the picker answers, and the inner one is empty
    // when that answer is a cancel.
    std::optional<std::optional<QRect>> result;
    QPointer<ShotPicker> picker;
    PickerRun(ShotKind kind, std::vector<QRect> windows = {})
    {
        QImage frozen(400, 300, QImage::Format_RGB32);
        frozen.fill(Qt::darkGray);
        // The callback writes through this, so a run has to stay where it was built.
        picker = new ShotPicker(frozen, kind, std::move(windows), [this](std::optional<QRect> r) { result = r; });
        picker->show();
    }
    ~PickerRun()
    {
        if (picker) delete picker.data();
    }
};

} // namespace

TEST(ShotPicker, AreaIsTheDraggedRectangleAndEscCancels)
{
    {
        PickerRun run(ShotKind::area);
        QTest::mousePress(run.picker, Qt::LeftButton, {}, QPoint(300, 200));
        QTest::mouseMove(run.picker, QPoint(200, 150));
        QTest::mouseRelease(run.picker, Qt::LeftButton, {}, QPoint(100, 50));
        ASSERT_TRUE(run.result);
        ASSERT_TRUE(*run.result);
        // From (300, 200) to (100, 50): the smaller coordinates become the corner, and the size is
        // the distance, 200 x 150. The release point counts, not the last move at (200, 150).
        EXPECT_EQ(**run.result, QRect(100, 50, 200, 150)) << "dragged up and left";
    }
    {
        PickerRun run(ShotKind::area);
        QTest::mousePress(run.picker, Qt::LeftButton, {}, QPoint(50, 50));
        // One pixel away from the press, as a hand shakes in a click: too small to be meant as an
        // area.
        QTest::mouseRelease(run.picker, Qt::LeftButton, {}, QPoint(51, 51));
        EXPECT_FALSE(run.result) << "a click is no rectangle; the picker waits on";
        QTest::keyClick(run.picker, Qt::Key_Escape);
        ASSERT_TRUE(run.result);
        EXPECT_FALSE(*run.result);
    }
}

TEST(ShotPicker, WindowIsTheFrontWindowUnderTheClick)
{
    PickerRun run(ShotKind::window, {QRect(50, 50, 100, 100), QRect(0, 0, 500, 200)});
    // The point lies in both rectangles. The list goes from front to back, so the first one that
    // holds it is taken.
    QTest::mouseClick(run.picker, Qt::LeftButton, {}, QPoint(80, 80));
    ASSERT_TRUE(run.result && *run.result);
    EXPECT_EQ(**run.result, QRect(50, 50, 100, 100));

    PickerRun behind(ShotKind::window, {QRect(50, 50, 100, 100), QRect(0, 0, 500, 200)});
    // Only the second window holds this point. It is 500 wide on a picture of 400, so the part
    // beyond the right edge is cut off.
    QTest::mouseClick(behind.picker, Qt::LeftButton, {}, QPoint(300, 100));
    ASSERT_TRUE(behind.result && *behind.result);
    EXPECT_EQ(**behind.result, QRect(0, 0, 400, 200)) << "cut to the screen";

    PickerRun nothing(ShotKind::window, {QRect(50, 50, 100, 100)});
    QTest::mouseClick(nothing.picker, Qt::LeftButton, {}, QPoint(300, 250));
    // The outer layer is still empty: a click beside every window is ignored, and it takes the
    // right click below to end the picking.
    EXPECT_FALSE(nothing.result) << "the desktop is no window";
    QTest::mouseClick(nothing.picker, Qt::RightButton, {}, QPoint(300, 250));
    ASSERT_TRUE(nothing.result);
    EXPECT_FALSE(*nothing.result);
}

namespace {

// An output whose answers the test sets: an empty state means that it can't tell, and refuse makes
// setMuted fail and leave the state alone.
struct FakeOutput final : platform::AudioOutput {
    std::optional<bool> state;
    bool refuse = false;
    std::optional<bool> muted() override { return state; }
    bool setMuted(bool m) override
    {
        if (refuse) return false;
        state = m;
        return true;
    }
};

} // namespace

TEST(Mute, ARefusingSpeakerGivesTheCardsText)
{
    setTurkishUI(false);
    FakeOutput output;
    output.refuse = true;
    // The state was never set, so the output has no answer to give, and that must not be taken for
    // muted.
    EXPECT_FALSE(isOutputMuted(output));
    try {
        setOutputMuted(true, output);
        // Reached only when nothing was thrown; a missing error would otherwise pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.text(), "This speaker can't be muted");
    }
}

// The real libpulse path against a private sound server with a null output.
TEST(Mute, TheDefaultOutputOfTheSoundServerIsMutedAndUnmuted)
{
    REQUIRE_PROGRAM("pulseaudio");
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("home");
    QDir(dir.path()).mkpath("run");
    // Kept in the temporary folder, so the server can't meet the user's own sound server.
    const QString socket = dir.filePath("run/native");
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    server.setProcessEnvironment(env);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    // Started without its usual configuration, so only the two modules named here are loaded: a
    // null output, which needs no sound card, and the socket the client connects to. It must not
    // leave when idle, as there are pauses without any client.
    server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--load=module-null-sink sink_name=test",
                                "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"});
    ASSERT_TRUE(server.waitForStarted(5000));
    // A started process isn't listening yet; the socket file shows that clients can connect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));

    // The client side too keeps out of the real home: libpulse would write a cookie there.
    ScopedEnv scoped;
    scoped.set("HOME", dir.filePath("home").toUtf8());
    scoped.set("XDG_CONFIG_HOME", dir.filePath("home/.config").toUtf8());
    scoped.set("PULSE_COOKIE", dir.filePath("home/cookie").toUtf8());
    // Leads the client to this server, whatever sound server the desktop is running.
    scoped.set("PULSE_SERVER", ("unix:" + socket).toUtf8());
    scoped.set("PULSE_RUNTIME_PATH", dir.filePath("run").toUtf8());
    // Compared with false and not just tested, because an empty answer, meaning no server, must
    // fail here.
    EXPECT_EQ(isOutputMuted(), false);
    setOutputMuted(true);
    EXPECT_EQ(isOutputMuted(), true);
    setOutputMuted(false);
    EXPECT_EQ(isOutputMuted(), false);

    server.kill();
    server.waitForFinished(5000);
    EXPECT_EQ(isOutputMuted(), std::nullopt) << "no server, no answer";
    // Asking without a server gives an empty answer, but setting reports the failure with an
    // exception.
    EXPECT_THROW(setOutputMuted(true), ToolError);
}

TEST(Terminal, OpensInTheFolderOrTheFolderThatHoldsTheFile)
{
    QTemporaryDir bin;
    QTemporaryDir work;
    const QString log = bin.filePath("log");
    // Each start adds the folder it was opened in as one line, with symbolic links resolved,
    // because the expected path below is resolved in the same way.
    fakeTool(bin, "x-terminal-emulator", "pwd -P >> '" + log + "'");
    ScopedEnv env;
    // The folder with the fake comes first, so it wins over a real terminal in the system folders.
    env.set("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
    QDir(work.path()).mkpath("project");
    QFile file(work.filePath("project/notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString project = QFileInfo(work.filePath("project")).canonicalFilePath();

    ASSERT_TRUE(openTerminal(work.filePath("project")));
    // An empty text also splits into one part, so the number of lines alone would be satisfied
    // before the terminal had run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(log).split('\n').size() == 1 && !readAll(log).isEmpty(); }, 5000));
    // For a file the terminal opens in the folder that holds it, so the log gets the same line a
    // second time.
    ASSERT_TRUE(openTerminal(work.filePath("project/notes.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(log).split('\n').size() == 2; }, 5000));
    EXPECT_EQ(readAll(log).split('\n'), (QStringList{project, project}));

    // Without the desktop's chosen terminal, another one found on PATH opens.
    QTemporaryDir other;
    const QString otherLog = other.filePath("log");
    fakeTool(other, "xterm", "pwd -P >> '" + otherLog + "'");
    // Only the folder with the fake xterm is left, so no installed terminal can be found. The
    // script still runs, as its shell is given by full path and pwd is built into the shell.
    env.set("PATH", other.path().toUtf8());
    ASSERT_TRUE(openTerminal(work.filePath("project")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(otherLog) == project; }, 5000)) << readAll(otherLog).toStdString();

    // A folder that doesn't exist, so the search finds no terminal of any name.
    env.set("PATH", bin.filePath("none").toUtf8());
    EXPECT_FALSE(openTerminal(work.path())) << "no terminal installed";
}

TEST(DarkMode, FlipsTheDesktopsOwnSetting)
{
    setTurkishUI(false);
    QTemporaryDir bin;
    QTemporaryDir config;
    const QString state = bin.filePath("state");
    const QString log = bin.filePath("log");
    // gsettings that keeps its one value in a file, and logs every call.
    fakeTool(bin, "gsettings",
             "echo \"$@\" >> '" + log +
                 "'\n"
                 "case \"$1 $2 $3\" in\n"
                 "  'get org.gnome.desktop.interface color-scheme') cat '" +
                 state +
                 "' ;;\n"
                 "  'set org.gnome.desktop.interface color-scheme') printf \"'%s'\\n\" \"$4\" > '" +
                 state +
                 "' ;;\n"
                 "  *) exit 1 ;;\n"
                 "esac");
    // Writes to the same log as gsettings, so the last line tells which of the two tools made the
    // switch.
    fakeTool(bin, "plasma-apply-colorscheme", "echo \"$@\" >> '" + log + "'");
    ScopedEnv env;
    env.set("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
    // The kdeglobals file that each round writes lies here, which keeps the user's own settings
    // out of the test.
    env.set("XDG_CONFIG_HOME", config.path().toUtf8());

    struct Case {
        const char* desktop;
        const char* before; // gsettings value, or kdeglobals ColorScheme
        const char* call;   // the switching call the tool gets
    };
    // On GNOME only 'prefer-dark' counts as dark and goes back to default; both other values go to
    // prefer-dark. On KDE BreezeDark turns into BreezeLight, and anything else, an empty scheme
    // included, into BreezeDark. The first row names two desktops split by a colon, and GNOME must
    // be found among them.
    const Case cases[] = {
        {"ubuntu:GNOME", "'default'", "set org.gnome.desktop.interface color-scheme prefer-dark"},
        {"GNOME", "'prefer-dark'", "set org.gnome.desktop.interface color-scheme default"},
        {"GNOME", "'prefer-light'", "set org.gnome.desktop.interface color-scheme prefer-dark"},
        {"KDE", "BreezeDark", "BreezeLight"},
        {"KDE", "BreezeLight", "BreezeDark"},
        {"KDE", "", "BreezeDark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.before);
        env.set("XDG_CURRENT_DESKTOP", c.desktop);
        // Starts each round with no log, so that a round without any call can't pass on the last
        // line of the round before.
        QFile::remove(log);
        QFile s(state);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(QByteArray(c.before) + "\n");
        s.close();
        QFile kde(config.filePath("kdeglobals"));
        ASSERT_TRUE(kde.open(QIODevice::WriteOnly));
        // The same key stands in another group first, with a wrong value: the scheme has to be
        // read from the General group and not from the first match.
        kde.write("[Colors:View]\nColorScheme=Wrong\n[General]\nColorScheme=" + QByteArray(c.before) + "\n");
        kde.close();
        EXPECT_NO_THROW(runDarkModeScript());
        // On GNOME the log holds the reading call before the setting one, so only the last line is
        // the switch. It can be read at once because the switch has finished when the function
        // returns.
        EXPECT_EQ(readAll(log).split('\n').constLast(), c.call);
    }

    env.set("XDG_CURRENT_DESKTOP", "XFCE");
    try {
        runDarkModeScript();
        ADD_FAILURE() << "no error";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.text(), "This desktop's dark mode can't be switched from here");
    }

    env.set("XDG_CURRENT_DESKTOP", "GNOME");
    // Takes the place of the working gsettings and fails every call, with a message of its own on
    // the error output.
    fakeTool(bin, "gsettings", "echo 'No such key “color-scheme”' >&2; exit 1");
    try {
        runDarkModeScript();
        ADD_FAILURE() << "no error";
    } catch (const ToolError& error) {
        // The user gets the card's own sentence; the tool's message doesn't show through.
        EXPECT_EQ(error.text(), "Dark mode couldn't be switched");
    }
}

namespace {

// A program for the desktop's table that logs its arguments, one run a line.
void loggingTool(const QTemporaryDir& bin, const QString& name)
{
    // A run without arguments leaves a blank at the end of its line, which readAll trims when that
    // line is the last.
    fakeTool(bin, name, "echo \"" + name + " $*\" >> '" + bin.filePath("log") + "'");
}

} // namespace

TEST(DesktopPrograms, TheFirstInstalledEmojiPickerOpensAndNoneIsSaid)
{
    setTurkishUI(false);
    QTemporaryDir bin;
    loggingTool(bin, "ibus");
    loggingTool(bin, "plasma-emojier");
    ScopedEnv env;
    // Only the fakes can be found, so the result doesn't depend on what this computer has
    // installed.
    env.set("PATH", bin.path().toUtf8());
    SystemTools tools(ColourSources{});
    // An empty answer means that a picker was started; otherwise the answer is the text to show.
    EXPECT_EQ(tools.openEmojiPicker(), std::nullopt);
    // The picker runs on its own after the call has returned, so its line in the log has to be
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readAll(bin.filePath("log")).isEmpty(); }, 5000));
    EXPECT_EQ(readAll(bin.filePath("log")), "plasma-emojier") << "GNOME Characters is missing, Plasma's comes next";

    // With Plasma's picker gone the search has to move on to ibus, which needs the extra argument
    // "emoji".
    QFile::remove(bin.filePath("plasma-emojier"));
    QFile::remove(bin.filePath("log"));
    EXPECT_EQ(tools.openEmojiPicker(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readAll(bin.filePath("log")).isEmpty(); }, 5000));
    EXPECT_EQ(readAll(bin.filePath("log")), "ibus emoji");

    env.set("PATH", bin.filePath("none").toUtf8());
    EXPECT_EQ(tools.openEmojiPicker(), "No emoji picker is installed");
    setTurkishUI(true);
    // The text is chosen at the moment of the call, so the same object answers in the language set
    // last.
    EXPECT_EQ(tools.openEmojiPicker(), "Yüklü bir emoji seçici yok");
    setTurkishUI(false);
}

TEST(DesktopPrograms, SendHandsTheFilesToTheFirstSenderAsAbsolutePaths)
{
    setTurkishUI(false);
    QTemporaryDir bin;
    QTemporaryDir work;
    loggingTool(bin, "bluetooth-sendto");
    ScopedEnv env;
    env.set("PATH", bin.path().toUtf8());
    SystemTools tools(ColourSources{});
    // Neither file is created: only the paths are handed on. The first name begins with a dash and
    // holds a blank, to show that it stays one path and isn't taken for an option.
    const QString first = QFileInfo(work.filePath("-n holiday.jpg")).absoluteFilePath();
    const QString second = QFileInfo(work.filePath("b.pdf")).absoluteFilePath();
    EXPECT_EQ(tools.sendToNearbyDevice({first, second}), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readAll(bin.filePath("log")).isEmpty(); }, 5000));
    EXPECT_EQ(readAll(bin.filePath("log")), "bluetooth-sendto " + first + " " + second)
        << "a name that looks like an option still comes as a path";

    // KDE Connect's share comes first and takes one address a run.
    loggingTool(bin, "kdeconnect-handler");
    // Clears the line of the first sender, so the two counted below are both from this call.
    QFile::remove(bin.filePath("log"));
    EXPECT_EQ(tools.sendToNearbyDevice({first, second}), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(bin.filePath("log")).split('\n').size() == 2; }, 5000));
    QStringList runs = readAll(bin.filePath("log")).split('\n');
    // The two programs run side by side and may write in either order.
    runs.sort();
    EXPECT_EQ(runs, (QStringList{"kdeconnect-handler " + QUrl::fromLocalFile(first).toString(),
                                 "kdeconnect-handler " + QUrl::fromLocalFile(second).toString()}));

    env.set("PATH", bin.filePath("none").toUtf8());
    EXPECT_EQ(tools.sendToNearbyDevice({first}), "Nothing here can send files to a nearby device");
}

namespace {

// Columns one pixel wide in two colours, even ones orange and odd ones dark, so a picker that is
// off by a single column returns the wrong colour.
QImage stripes()
{
    QImage frozen(400, 300, QImage::Format_RGB32);
    frozen.fill(QColor(0x20, 0x20, 0x20));
    for (int x = 0; x < 400; x += 2)
        for (int y = 0; y < 300; ++y) frozen.setPixelColor(x, y, QColor(0xFF, 0x6B, 0x52));
    return frozen;
}

} // namespace

TEST(ColourPicker, AClickTakesThePixelUnderItAndEscOrARightClickCancels)
{
    const struct {
        const char* what;
        std::function<void(QWidget*)> act;
        // What the picker must answer; empty stands for a cancel.
        std::optional<QColor> colour;
    } cases[] = {
        {"an even column", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(100, 50)); },
         QColor(0xFF, 0x6B, 0x52)},
        {"an odd column", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(101, 50)); },
         QColor(0x20, 0x20, 0x20)},
        {"Esc", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, std::nullopt},
        {"a right click", [](QWidget* w) { QTest::mouseClick(w, Qt::RightButton, {}, QPoint(100, 50)); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The outer layer shows whether the picker answered at all, which keeps a cancel apart
        // from no answer.
        std::optional<std::optional<QColor>> result;
        auto* overlay = new ColourPicker(stripes(), [&](std::optional<QColor> got) { result = got; });
        // Becomes null if the overlay deletes itself, which the check after the click has to know
        // before it touches the overlay.
        QPointer<ColourPicker> picker(overlay);
        overlay->show();
        QTest::mouseMove(overlay, QPoint(100, 50));
        c.act(overlay);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.colour);
        // One short run of the event loop, in which a deletion put off until later can take place.
        QTest::qWait(1);
        // Both endings are accepted: the overlay is already gone, or it is hidden and is deleted
        // here.
        if (ColourPicker* left = picker.data()) {
            EXPECT_FALSE(left->isVisible()) << "the overlay closes";
            delete left;
        }
    }
}

TEST(ColourPicker, ThePortalsAnswerComesFirstAndOurOwnPickerOnlyWhenItCant)
{
    int grabs = 0;
    ColourSources sources;
    platform::PortalColour answer;
    // Answers at once, inside the call, so each pick() below has its result when it returns.
    // answer is captured by reference, which lets every round set a new one.
    sources.portal = [&](std::function<void(platform::PortalColour)> done) { done(answer); };
    // Counts the tries and always fails: the count shows whether our own picker was turned to, and
    // the failure keeps an overlay from opening.
    sources.grab = [&]() -> std::optional<QImage> {
        ++grabs;
        return std::nullopt;
    };
    std::optional<QColor> colour;
    std::optional<QString> error;
    const auto pick = [&] {
        // Both are cleared first, so what a round finds can't be left over from the one before.
        colour.reset();
        error.reset();
        pickScreenColour(sources, [&](std::optional<QColor> c, std::optional<QString> e) {
            colour = c;
            error = e;
        });
    };
    setTurkishUI(false);
    answer = {platform::PortalColour::Outcome::picked, QColor(Qt::white)};
    pick();
    EXPECT_EQ(colour, QColor(Qt::white));
    // A cancel is the user's decision: neither a colour nor an error comes back, and our own
    // picker doesn't open after it.
    answer = {platform::PortalColour::Outcome::cancelled, {}};
    pick();
    EXPECT_FALSE(colour);
    EXPECT_FALSE(error);
    EXPECT_EQ(grabs, 0);
    // The portal can't: the screen is grabbed for our own picker, and here that fails.
    answer = {platform::PortalColour::Outcome::unavailable, {}};
    pick();
    // Only now does the count rise; the two rounds in which the portal gave an answer never
    // touched the screen.
    EXPECT_EQ(grabs, 1);
    EXPECT_EQ(error, "The screen couldn't be captured");
}

namespace {

// On a real X server with the portal gone: the screen freezes under the loupe, and a click on
// a window of a known colour gives that colour.
const test::RoleRegistration colourRole("colour-pick", []() -> QString {
    const int left = qEnvironmentVariable("SHOT_X").toInt();
    const int top = qEnvironmentVariable("SHOT_Y").toInt();
    const auto at = [](int v) { return QString::number(v); };
    ColourSources sources;
    // An answer with everything at its default holds no colour, and the picker has to go on to the
    // grab below.
    sources.portal = [](std::function<void(platform::PortalColour)> done) { done({}); };
    sources.grab = [] { return platform::grabScreen(); };
    std::optional<std::optional<QColor>> picked;
    // An error and a cancel both end as an empty inner value, so the role can tell "no answer yet"
    // from "answered without a colour".
    pickScreenColour(sources, [&](std::optional<QColor> colour, std::optional<QString> error) {
        picked = error ? std::nullopt : colour;
    });
    ColourPicker* overlay = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = dynamic_cast<ColourPicker*>(w);
                    p && p->isVisible() && QTest::qWaitForWindowExposed(p, 50))
                    overlay = p;
            return overlay != nullptr;
        },
        5000);
    if (!shown) return "no overlay";
    // (60, 40) lies well inside the window of 200 x 100, away from its frame.
    if (!xdotool({"mousemove", at(left + 60), at(top + 40)})) return "xdotool failed";
    // Leaves time for the overlay to follow the pointer and paint the loupe before it is pictured.
    QTest::qWait(300);
    // The loupe as the user sees it, for a person to look at.
    const QString folder = QStringLiteral(KESTROVE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QImage seen = overlay->grab().toImage();
    seen.save(folder + "/colour-loupe.png");
    // No position is given: the click falls where the pointer was left, on the window.
    if (!xdotool({"click", "1"})) return "xdotool failed";
    if (!QTest::qWaitFor([&] { return picked.has_value(); }, 5000)) return "no colour";
    if (!*picked) return "cancelled or failed";
    const QColor colour = **picked;
    if (colour != QColor(0x33, 0x66, 0x99)) return QStringLiteral("picked %1").arg(colour.name());
    return {};
});

} // namespace

// The parent opens a window of a known colour and tells the child where its inside lies; the role
// above does the picking there and the exit code brings back the verdict.
TEST(ColourPicker, OnTheFrozenScreenAKnownPixelGivesItsColour)
{
    kestrove::testing::XServer x(true);
    REQUIRE_RUNNING(x);
    REQUIRE_PROGRAM("xdotool");
    xcb_connection_t* c = x.connection();
    // No activation is needed here, since this is the only window the test opens.
    const xcb_window_t window = kestrove::testing::makeWindow(c, x.root(), 300, 200, 200, 100, 0);
    xcb_flush(c);
    ASSERT_TRUE(x.waitManaged(window));
    QTest::qWait(200);
    auto* origin = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x.root(), 0, 0), nullptr);
    ASSERT_TRUE(origin);
    QTemporaryDir home;
    QProcessEnvironment env;
    env.insert("HOME", home.path());
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("SHOT_X", QString::number(origin->dst_x));
    env.insert("SHOT_Y", QString::number(origin->dst_y));
    // Freed only now, as both coordinates were read from it just above.
    std::free(origin);
    QProcess child;
    test::startRole(child, "colour-pick", env);
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}

namespace {

// With no compositor there is no copy of a covered window: it is raised and then taken from
// the screen, so the other window's pixels never end up in its picture.
const test::RoleRegistration coveredRole("covered-window", []() -> QString {
    // The parent passes the window's number along, since the child can't know which of the windows
    // on the server is the covered one.
    const quint32 id = qEnvironmentVariable("SHOT_WINDOW").toUInt();
    std::optional<QRect> frame;
    // The frame comes from the same list that the pickers' windows are ordered by, front first,
    // and is looked up by the window's number, so its place in the stack doesn't matter.
    for (const platform::ClientWindow& w : platform::clientWindowsFrontFirst())
        if (w.id == id) frame = w.frame;
    if (!frame) return "the window isn't listed";
    std::optional<ShotOutcome> outcome;
    captureWindow(id, *frame, qEnvironmentVariable("HOME") + "/Desktop", [&](ShotOutcome o) { outcome = o; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000)) return "no answer";
    if (!outcome->saved) return "not saved: " + outcome->error;
    const QImage picture(*outcome->saved);
    if (picture.size() != frame->size()) return QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height());
    // Where the other window lay: the middle of the inside, right and below.
    const QPoint inside(picture.width() - 40, picture.height() - 20);
    // Red at this point would mean that the screen was copied while the other window still lay on
    // top.
    if (picture.pixelColor(inside) != QColor(0x33, 0x66, 0x99))
        return "the covered part shows " + picture.pixelColor(inside).name();
    return {};
});

} // namespace

TEST(Screenshots, ACoveredWindowIsRaisedBeforeItsPictureWithoutACompositor)
{
    kestrove::testing::XServer x(true);
    REQUIRE_RUNNING(x);
    xcb_connection_t* c = x.connection();
    const xcb_window_t below = kestrove::testing::makeWindow(c, x.root(), 100, 100, 200, 100, 0);
    ASSERT_TRUE(x.waitManaged(below));
    // Built by hand because the window must have a colour of its own; the red shows whose pixels
    // are in a picture.
    const xcb_window_t above = xcb_generate_id(c);
    const uint32_t red[] = {0xcc3333};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, above, x.root(), 200, 150, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, red);
    xcb_map_window(c, above);
    xcb_flush(c);
    ASSERT_TRUE(x.waitManaged(above));
    // Placed where they overlap: the window manager put them side by side at first.
    for (const auto& [window, left, top] : {std::tuple{below, 100u, 100u}, std::tuple{above, 200u, 150u}}) {
        const uint32_t position[] = {left, top};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    }
    xcb_flush(c);
    // Reads the screen's colour at a point given within a window. The point is turned into screen
    // coordinates first, as the window manager decides where the window really is. If the screen
    // can't be read, the result is an invalid colour, which equals none of the expected ones, so
    // the wait just tries again.
    const auto colourAt = [&](xcb_window_t window, int wx, int wy) {
        auto* origin =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x.root(), wx, wy), nullptr);
        const QPoint point = origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint();
        std::free(origin);
        const std::optional<QImage> screen = platform::grabScreen(x.display());
        return screen ? screen->pixelColor(point) : QColor();
    };
    // The window manager carries out the moves in its own time, so the overlap is waited for.
    // Placed as asked, the point (160, 80) of the lower window is (260, 180) on the screen, and
    // the upper one begins at (200, 150).
    ASSERT_TRUE(QTest::qWaitFor([&] { return colourAt(below, 160, 80) == QColor(0xcc, 0x33, 0x33); }, 5000))
        << "the covering window lies over the other's lower right";

    QTemporaryDir home;
    QProcessEnvironment env;
    env.insert("HOME", home.path());
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Window numbers belong to the server and not to a connection, so the child can use this one
    // as it is.
    env.insert("SHOT_WINDOW", QString::number(below));
    QProcess child;
    test::startRole(child, "covered-window", env);
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}
