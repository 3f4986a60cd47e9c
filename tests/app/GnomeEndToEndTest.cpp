// The app itself under a headless GNOME Shell, as a GNOME user runs it once its extension is
// turned on: a GTK program drags a real picture, the file chord is pressed while the button is
// held, the extension places the app's dial window under the pointer, and the drop on the
// Convert slice leaves the converted picture. The extension turned off mid-drag and the shell
// restarting leave nothing on screen and say why; the app carries on afterwards.

#include "app/WaylandDial.h"
#include "dial/DialGeometry.h"
#include "platform/wayland/DialTriggerService.h"
#include "platform/wayland/GnomeExtension.h"
#include "platform/wayland/LayerOverlay.h"

#include "support/AppHome.h"
#include "support/DialAim.h"
#include "support/GnomeShellServer.h"
#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

using namespace kestrove;
using kestrove::testing::GnomeShellServer;
using kestrove::testing::GtkHelper;
using kestrove::testing::PrivateBus;
using kestrove::testing::ShellWindow;

namespace {

const QString dialWindow = QString::fromLatin1(platform::kDialWindowAppId);
const QString uuid = QString::fromLatin1(platform::kGnomeExtensionUuid);

// The app on the shell's socket and bus, as a GNOME session starts it, its windows off screen.
class App {
public:
    App(const GnomeShellServer& shell, const PrivateBus& bus, const QTemporaryDir& home)
    {
        QProcessEnvironment env = kestrove::testing::appEnvironment(home, QString());
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), shell.runtimeFolder());
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), shell.socketName());
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(KESTROVE_BINARY), {});
    }
    ~App()
    {
        process_.terminate();
        if (!process_.waitForFinished(30000)) process_.kill();
    }

    bool running() const { return process_.state() == QProcess::Running; }
    // Whether it has said `text` in its log, waiting for it.
    bool says(const QString& text, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return log().contains(text); }, ms);
    }
    QString log() { return said_ += QString::fromLocal8Bit(process_.readAll()); }
    // Ends it as the session does at logout; whether it ran to the end.
    bool quit()
    {
        process_.terminate();
        return process_.waitForFinished(30000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

private:
    QProcess process_;
    QString said_;
};

// A shell with the app's extension turned on, and the app running under it.
struct OnGnome : ::testing::Test {
    PrivateBus bus;
    QTemporaryDir extension;
    QTemporaryDir home;
    std::unique_ptr<GnomeShellServer> shell;
    std::unique_ptr<App> app;
    QString pictures;

    void SetUp() override
    {
        REQUIRE_RUNNING(bus);
        ASSERT_TRUE(extension.isValid() && home.isValid());
        // The extension as the app puts it in place.
        const QString written =
            platform::installGnomeExtension(extension.path(), platform::GnomeExtensionForm::imports43);
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
        shell = std::make_unique<GnomeShellServer>(bus, QStringList{extension.filePath(uuid)});
        REQUIRE_RUNNING(*shell);
        ASSERT_EQ(shell->extensionState(uuid), 1) << shell->output().right(3000).toStdString();

        pictures = home.filePath(QStringLiteral("Pictures"));
        ASSERT_TRUE(QDir().mkpath(pictures));
        QImage photo(320, 200, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 200));
        QPainter(&photo).fillRect(40, 40, 120, 80, QColor(230, 180, 40));
        ASSERT_TRUE(photo.save(pictures + "/photo.png"));

        app = std::make_unique<App>(*shell, bus, home);
        ASSERT_NO_FATAL_FAILURE(extensionSeesTheApp());
    }

    // The extension has found the app on the bus and knows its process, which the window it
    // places must belong to.
    void extensionSeesTheApp()
    {
        const bool seen = QTest::qWaitFor(
            [&] {
                const std::optional<QString> pid =
                    shell->eval(QStringLiteral("imports.ui.main.extensionManager.lookup(%1).stateObj._ownerPid")
                                    .arg(QStringLiteral("\"") + uuid + u'"'));
                return (pid && pid->toInt() > 0) || !app->running();
            },
            30000);
        ASSERT_TRUE(seen && app->running()) << "the extension never saw the app: " << app->log().toStdString()
                                            << shell->output().right(3000).toStdString();
    }

    void chord(std::initializer_list<int> keys)
    {
        for (int key : keys) ASSERT_TRUE(shell->key(key, true));
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) ASSERT_TRUE(shell->key(*key, false));
    }

    // A drag of the picture from the GTK source, the button held at `start` plus a little.
    void startDrag(GtkHelper& source, QPoint start)
    {
        ASSERT_TRUE(source.saidBy("mapped", 15000)) << source.said().toStdString();
        // Maximized once the shell has placed it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shell->windowFrame(QStringLiteral("drag source")).value_or(QRect()).contains(start); },
            15000));
        ASSERT_TRUE(shell->moveTo(start));
        ASSERT_TRUE(shell->press());
        for (int step = 0; step < 10 && !source.saidBy("drag-begin", 200); ++step) ASSERT_TRUE(shell->move(6, 4));
        ASSERT_TRUE(source.saidBy("drag-begin", 5000)) << source.said().toStdString();
    }

    // The file chord during the drag: the dial window comes under the pointer, above the rest,
    // and the app reads the drag once it moves over it.
    void openFileDial(GtkHelper& source, ShellWindow& placed)
    {
        ASSERT_NO_FATAL_FAILURE(chord({KEY_LEFTALT, KEY_Z}));
        std::optional<ShellWindow> window = shell->waitForWindow(dialWindow, 5000);
        ASSERT_TRUE(window) << app->log().toStdString() << shell->output().right(3000).toStdString();
        // Placed on its first frame: wait for the move.
        const std::optional<QPoint> pointer = shell->pointer();
        ASSERT_TRUE(pointer);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                window = shell->window(dialWindow);
                return window && (window->frame.center() - *pointer).manhattanLength() <= 2;
            },
            5000))
            << "the dial window is not under the pointer " << pointer->x() << ',' << pointer->y();
        EXPECT_TRUE(window->above);
        const int side = int(dialGeometry::panelSide);
        EXPECT_EQ(window->frame.size(), QSize(side, side));
        const bool read = QTest::qWaitFor(
            [&] {
                (void)shell->move(1, 0);
                (void)shell->move(-1, 0);
                return source.saidBy("data-asked", 100).has_value();
            },
            5000);
        ASSERT_TRUE(read) << "the app never read the drag: " << source.said().toStdString() << app->log().toStdString();
        placed = *window;
    }
};

} // namespace

TEST_F(OnGnome, TheChordDuringADragOpensTheDialAtThePointerAndTheDropLeavesThePicture)
{
    GtkHelper source(*shell, QStringLiteral("gtk_drag_source.py"),
                     {QUrl::fromLocalFile(pictures + "/photo.png").toString()});
    ASSERT_NO_FATAL_FAILURE(startDrag(source, QPoint(400, 300)));
    ShellWindow window;
    ASSERT_NO_FATAL_FAILURE(openFileDial(source, window));
    QTest::qWait(300);
    EXPECT_FALSE(shell->screenshot(QStringLiteral("gnome-file-dial")).isEmpty());

    const std::optional<QPoint> convert = kestrove::testing::sliceOffset(QStringLiteral("Convert"));
    ASSERT_TRUE(convert);
    const QPoint aim = window.frame.center() + *convert;
    ASSERT_TRUE(shell->moveTo(aim));
    QTest::qWait(150);
    ASSERT_TRUE(shell->release());

    const QString result = pictures + "/photo.jpg";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(result); }, 15000))
        << "no converted picture: " << source.said().toStdString() << app->log().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QImageReader(result).format() == "jpeg"; }, 5000));
    EXPECT_TRUE(QFile::exists(pictures + "/photo.png")) << "the original stays";
    EXPECT_TRUE(source.saidBy("drag-end", 5000));
    EXPECT_FALSE(source.saidBy("asked-to-delete", 300)) << "a copy, never a move";
    // Nothing of the app's is left on screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->window(dialWindow); }, 3000));
    EXPECT_TRUE(app->quit());
}

TEST_F(OnGnome, TheExtensionTurnedOffMidDragTakesTheDialAwayAndSaysSo)
{
    GtkHelper source(*shell, QStringLiteral("gtk_drag_source.py"),
                     {QUrl::fromLocalFile(pictures + "/photo.png").toString()});
    ASSERT_NO_FATAL_FAILURE(startDrag(source, QPoint(500, 350)));
    ShellWindow window;
    ASSERT_NO_FATAL_FAILURE(openFileDial(source, window));

    ASSERT_TRUE(shell->disableExtension(uuid));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->window(dialWindow); }, 3000))
        << "the dial stayed on screen with nobody to keep it: " << app->log().toStdString();
    EXPECT_TRUE(app->says(QStringLiteral("Kestrove's extension for GNOME is off"))) << app->log().toStdString();
    // The drag goes on to a drop that takes nothing: no picture is made, the original stays.
    ASSERT_TRUE(shell->move(40, 40));
    ASSERT_TRUE(shell->release());
    EXPECT_TRUE(source.saidBy("drag-end", 5000));
    QTest::qWait(500);
    EXPECT_TRUE(QDir(pictures).entryList(QDir::Files) == QStringList{QStringLiteral("photo.png")});
    // The chord now opens nothing, and the app runs on.
    ASSERT_NO_FATAL_FAILURE(chord({KEY_LEFTALT, KEY_Z}));
    QTest::qWait(500);
    EXPECT_FALSE(shell->window(dialWindow));
    EXPECT_TRUE(app->quit());
}

TEST_F(OnGnome, TheShellRestartingUnderTheQuickDialLeavesNothingAndTheNextChordOpensItAgain)
{
    ASSERT_TRUE(shell->moveTo(QPoint(640, 420)));
    ASSERT_NO_FATAL_FAILURE(chord({KEY_LEFTALT, KEY_LEFTMETA, KEY_X}));
    ASSERT_TRUE(shell->waitForWindow(dialWindow, 5000)) << app->log().toStdString();
    // The pointer comes over it: the quick dial shows, waiting for a click.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            (void)shell->move(1, 1);
            (void)shell->move(-1, -1);
            const std::optional<ShellWindow> w = shell->window(dialWindow);
            return w && w->frame.contains(*shell->pointer()) && w->focused;
        },
        5000));
    QTest::qWait(300);
    EXPECT_FALSE(shell->screenshot(QStringLiteral("gnome-quick-dial")).isEmpty());

    shell->stop();
    EXPECT_TRUE(app->says(QStringLiteral("the connection to the compositor broke"))) << app->log().toStdString();
    ASSERT_TRUE(app->running());
    ASSERT_TRUE(shell->start()) << shell->unavailable().toStdString();
    ASSERT_EQ(shell->extensionState(uuid), 1);
    EXPECT_FALSE(shell->window(dialWindow)) << "a window of the app's left from before the restart";
    ASSERT_NO_FATAL_FAILURE(extensionSeesTheApp());

    ASSERT_TRUE(shell->moveTo(QPoint(500, 400)));
    ASSERT_NO_FATAL_FAILURE(chord({KEY_LEFTALT, KEY_LEFTMETA, KEY_X}));
    EXPECT_TRUE(shell->waitForWindow(dialWindow, 5000))
        << "the app did not connect again: " << app->log().toStdString();
    EXPECT_TRUE(app->quit());
}
