// The clipboard history from end to end, on a private X server with a window manager: the app
// runs with a hot key for the history; another program (tests/helpers/ClipSource.cpp) copies
// and pastes. The hot key opens the panel at the pointer, the first time with the intro, whose
// Return turns the history on; a copy made then is found by typing, Return copies it back, the
// "Copied" card shows, and Ctrl+V in the other program pastes it. Screenshots of each step go
// to the build folder ("clipboard-e2e/").

#include "core/HotKey.h"
#include "core/Modifiers.h"
#include "core/Prefs.h"
#include "support/AppHome.h"
#include "support/EndToEnd.h"

#include "support/XvfbServer.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace kestrove;
using kestrove::testing::waitUntil;
using kestrove::testing::XvfbServer;

namespace {

constexpr int screenWidth = 1280, screenHeight = 800;

class ClipboardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "dbus-daemon"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is not installed";
        server_ = std::make_unique<XvfbServer>(QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight));
        ASSERT_FALSE(server_->display().isEmpty()) << "Xvfb did not start";
        screen_ = std::make_unique<kestrove::testing::ScreenLook>(server_->display());
        ASSERT_TRUE(screen_->ok());
        shots_ = QStringLiteral(KESTROVE_BINARY_DIR "/clipboard-e2e");
        QDir(shots_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(shots_));

        ASSERT_TRUE(home_.isValid());
        env_ = kestrove::testing::appEnvironment(home_, QString::fromLatin1(server_->display()));

        // A session bus of its own, with no services to start on it.
        bus_ = std::make_unique<kestrove::testing::PrivateBus>();
        ASSERT_TRUE(bus_->unavailable().isEmpty()) << bus_->unavailable().toStdString();
        env_.insert("DBUS_SESSION_BUS_ADDRESS", bus_->address());
        start("openbox", {"--sm-disable"});
        ASSERT_TRUE(waitUntil([&] { return windowManagerRuns(); }, 60)) << "openbox did not start";

        Prefs prefs;
        prefs.hotKeys.insert("clipboard", HotKey(9, modifier::control | modifier::option, "V"));
        ASSERT_TRUE(kestrove::testing::markWelcomed(home_.filePath(".config"), *prefs.toJson()));
        app_ = &start(QStringLiteral(KESTROVE_BINARY), {});
        ASSERT_EQ(app_->state(), QProcess::Running);
        source_ = &start(QStringLiteral(KESTROVE_CLIP_SOURCE), {});
        ASSERT_TRUE(source_->waitForReadyRead(10000));
    }

    void TearDown() override
    {
        if (HasFailure() && app_) std::fprintf(stderr, "The app said:\n%s\n", app_->readAllStandardError().constData());
    }

    QProcess& start(const QString& program, const QStringList& arguments)
    {
        return programs_.start(program, arguments, env_);
    }
    struct Ran {
        int exitCode = -1;
        QString output;
    };
    Ran run(const QString& program, const QStringList& arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(program, arguments);
        p.waitForFinished(10000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
    }
    bool windowManagerRuns()
    {
        const char name[] = "_NET_CLIENT_LIST";
        xcb_connection_t* c = screen_->connection();
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (!atom) return false;
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen_->root(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool published = p && p->type == XCB_ATOM_WINDOW;
        std::free(p);
        std::free(atom);
        return published;
    }
    std::optional<QRect> panel()
    {
        for (const QRect& r : screen_->overlays())
            if (r.size() == QSize(420, 520)) return r;
        return std::nullopt;
    }
    bool cardShown()
    {
        for (const QRect& r : screen_->overlays())
            if (r.right() > screenWidth - 200 && r.bottom() > screenHeight - 200 && r.width() < 600) return true;
        return false;
    }
    // Sends a command to the other program; its answer lines are collected in `said_`.
    void tell(const QString& line)
    {
        source_->write(line.toUtf8() + '\n');
        waitUntil([&] { return saidLine("ok"); }, 5);
    }
    bool saidLine(const QString& start)
    {
        source_->waitForReadyRead(20);
        while (source_->canReadLine()) said_ << QString::fromUtf8(source_->readLine()).trimmed();
        for (qsizetype i = 0; i < said_.size(); ++i)
            if (said_[i].startsWith(start)) {
                last_ = said_.takeAt(i);
                return true;
            }
        return false;
    }
    void snapshot(const QString& name)
    {
        const QImage shot = screen_->grab();
        if (!shot.isNull()) shot.save(shots_ + "/" + name + ".png");
    }
    bool canGrabClipboardKey()
    {
        // V sits at X key code 55 on the server's keyboard.
        return screen_->canGrabKey(55, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    }

    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<kestrove::testing::ScreenLook> screen_;
    QTemporaryDir home_;
    QProcessEnvironment env_;
    std::unique_ptr<kestrove::testing::PrivateBus> bus_;
    kestrove::testing::Programs programs_; // after the server, the home and the bus: it ends before them
    QProcess* app_ = nullptr;
    QProcess* source_ = nullptr;
    QString shots_;
    QStringList said_;
    QString last_;
};

} // namespace

TEST_F(ClipboardEndToEnd, TheHotKeyOpensTheHistoryAndTheCopyBackPastesInTheOtherProgram)
{
    ASSERT_TRUE(waitUntil([&] { return !canGrabClipboardKey(); }, 30)) << "the app never took its hot key";
    tell("focus");
    run("xdotool", {"mousemove", "640", "400"});

    // The first time: the intro, as the history starts off; Return turns it on.
    run("xdotool", {"key", "ctrl+alt+v"});
    std::optional<QRect> shown;
    ASSERT_TRUE(waitUntil([&] { return (shown = panel()).has_value(); }, 10)) << "the hot key opened no panel";
    // Centred on the pointer (a rectangle of even size has its centre a pixel up and left).
    EXPECT_EQ(shown->topLeft(), QPoint(640 - 210, 400 - 260));
    QThread::msleep(300);
    snapshot("1-intro");
    run("xdotool", {"key", "Return"});
    QThread::msleep(300);
    snapshot("2-turned-on");
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return !panel(); }, 5)) << "Escape left the panel open";

    // Copies made now are kept.
    tell("focus");
    tell("text alpha one");
    QThread::msleep(300);
    tell("text beta two");
    QThread::msleep(300);

    run("xdotool", {"key", "ctrl+alt+v"});
    ASSERT_TRUE(waitUntil([&] { return panel().has_value(); }, 10));
    QThread::msleep(200);
    run("xdotool", {"type", "--delay", "40", "alpha"});
    QThread::msleep(300);
    snapshot("3-search");
    run("xdotool", {"key", "Return"});
    EXPECT_TRUE(waitUntil([&] { return !panel(); }, 5)) << "the panel stayed open after the copy back";
    EXPECT_TRUE(waitUntil([&] { return cardShown(); }, 5)) << "no Copied card";
    snapshot("4-copied");
    QThread::msleep(300);
    run("xdotool", {"key", "ctrl+v"});
    EXPECT_TRUE(waitUntil([&] { return saidLine("field "); }, 5)) << "the paste did not reach the other program";
    EXPECT_EQ(last_, "field alpha one");
}
