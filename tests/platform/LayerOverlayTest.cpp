// The overlay client against real compositors: a headless sway run as an unprivileged user, and
// a headless KWin.

#include "platform/wayland/LayerOverlay.h"

#include "support/KWinServer.h"
#include "support/SwayServer.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrove::platform;
using kestrove::testing::SwayServer;

// Takes one overlay through its whole life on a single output. A successful show does not mean
// that the surface is ready: the size stays empty until the compositor has configured it, so each
// show is followed by a wait for a size.
TEST(LayerOverlay, CoversTheOutputDrawsAndGoesWhenTheConnectionBreaks)
{
    SwayServer sway(1, {QStringLiteral("output HEADLESS-1 resolution 1280x800")});
    REQUIRE_RUNNING(sway);
    // Set before the overlay is made, because a Wayland client finds its compositor through this
    // variable.
    qputenv("WAYLAND_DISPLAY", sway.socket().toUtf8());
    std::unique_ptr<LayerOverlay> overlay = makeLayerOverlay();
    QSignalSpy closed(overlay.get(), &LayerOverlay::closed);

    ASSERT_TRUE(overlay->show(std::nullopt, {}));
    EXPECT_TRUE(overlay->shown());
    EXPECT_EQ(overlay->failure(), LayerOverlay::Failure::none);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->size().isEmpty(); }, 5000)) << "never configured";
    EXPECT_EQ(overlay->size(), QSize(1280, 800)) << "the whole output";
    EXPECT_EQ(overlay->scale(), 1);

    // Two buffers: a third picture waits until the compositor lets one go.
    QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(20, 20, 20, 200));
    // A refused draw returns false, so it is tried again from the event loop, where news from the
    // compositor can be read between attempts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->draw(picture, {10, 10}); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->draw(picture, {20, 20}); }, 2000));

    overlay->hide();
    EXPECT_FALSE(overlay->shown());
    // Hiding clears the size, which is why the wait after the next show cannot pass on the old
    // 1280x800.
    EXPECT_TRUE(overlay->size().isEmpty());
    EXPECT_FALSE(overlay->draw(picture, {0, 0}));
    EXPECT_EQ(closed.size(), 0) << "closed tells of the compositor's doing only";

    // Shown again on the same connection; then the compositor goes away under it.
    ASSERT_TRUE(overlay->show(std::nullopt, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->size().isEmpty(); }, 5000));
    sway.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000)) << "no word of the broken connection";
    EXPECT_FALSE(overlay->shown());
    EXPECT_EQ(overlay->failure(), LayerOverlay::Failure::connectionLost);
    // The reason changes from connectionLost to noCompositor: this show fails for want of a
    // compositor, and its own failure replaces the earlier one.
    EXPECT_FALSE(overlay->show(std::nullopt, {})) << "no compositor to show it on";
    EXPECT_EQ(overlay->failure(), LayerOverlay::Failure::noCompositor);
}

TEST(LayerOverlay, WithoutACompositorNothingShows)
{
    // Nothing listens in a new empty folder, so the test does not depend on the session it is run
    // from.
    QTemporaryDir nowhere;
    qputenv("WAYLAND_DISPLAY", nowhere.filePath(QStringLiteral("wayland-0")).toUtf8());
    std::unique_ptr<LayerOverlay> overlay = makeLayerOverlay();
    EXPECT_FALSE(overlay->show(std::nullopt, {}));
    EXPECT_FALSE(overlay->shown());
    EXPECT_EQ(overlay->failure(), LayerOverlay::Failure::noCompositor);
    bool answered = false;
    // Starts with a value, so the last check proves that the callback passed nullopt and that the
    // variable was not just empty all along.
    std::optional<QByteArray> data = QByteArray("x");
    overlay->receive(QStringLiteral("text/uri-list"), [&](const std::optional<QByteArray>& got) {
        answered = true;
        data = got;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 1000)) << "a read with no drag still answers";
    EXPECT_FALSE(data);
}

// On KWin, whose layer-shell surface takes a drag from the next pointer motion on: a GTK
// program's drag of a file enters it, its list is read, and the drop is taken as a copy.
TEST(LayerOverlay, TakesAGtkProgramsDragOnKWin)
{
    kestrove::testing::PrivateBus bus;
    kestrove::testing::KWinServer kwin(bus);
    REQUIRE_RUNNING(kwin);
    REQUIRE_NO_REASON(kwin.startInput());

    QProcess source;
    QProcessEnvironment env = kwin.environment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), kwin.socketName());
    // Keeps GTK from choosing X11, where the drag would not start as a Wayland one.
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    source.setProcessEnvironment(env);
    // Errors go to the test's own output, leaving standard output for the words looked for below.
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's own Python: python3-gi is installed for it.
    source.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/helpers/gtk_drag_source.py"),
                  QStringLiteral("file:///tmp/kestrove-kwin-drag.txt")});
    QByteArray said;
    // Output piles up in said over the calls, so a word that arrived during an earlier wait is
    // still found, as is one split over two reads.
    const auto saidBy = [&](const char* line, int ms) {
        return QTest::qWaitFor(
            [&] {
                said += source.readAllStandardOutput();
                return said.contains(line);
            },
            ms);
    };
    ASSERT_TRUE(saidBy("mapped", 15000)) << "the GTK drag source did not start";
    QTest::qWait(300);
    ASSERT_TRUE(kwin.send("move 400 300"));
    ASSERT_TRUE(kwin.send("press 272"));
    // GTK begins a drag only after the pointer has moved some way with the button down. The ten
    // steps go from 403,302 to 430,320, and the button stays down until the release near the end.
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(
            kwin.send(QByteArray("move ") + QByteArray::number(400 + 3 * i) + ' ' + QByteArray::number(300 + 2 * i)));
        QTest::qWait(15);
    }
    ASSERT_TRUE(saidBy("drag-begin", 5000)) << said.toStdString();

    // An absolute path is used as it stands, so this process needs no matching XDG_RUNTIME_DIR.
    // The drag source already has its own environment.
    qputenv("WAYLAND_DISPLAY", (kwin.runtimeFolder() + '/' + kwin.socketName()).toUtf8());
    std::unique_ptr<LayerOverlay> overlay = makeLayerOverlay();
    QSignalSpy entered(overlay.get(), &LayerOverlay::dragEntered);
    QSignalSpy dropped(overlay.get(), &LayerOverlay::dropped);
    // The point is where the drag stands after its last step.
    ASSERT_TRUE(overlay->show(QPoint(430, 320), {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->size().isEmpty(); }, 5000)) << "never configured";
    EXPECT_EQ(overlay->size(), QSize(1280, 800));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The overlay came up under a resting pointer, so a motion is needed for the drag to
            // enter. Repeats go to the same place, which keeps the expected position at 431,321.
            if (entered.isEmpty()) (void)kwin.send("move 431 321");
            return !entered.isEmpty();
        },
        5000))
        << "the drag never entered";
    EXPECT_EQ(entered[0][0].toPoint(), QPoint(431, 321));
    EXPECT_TRUE(entered[0][1].toStringList().contains(QStringLiteral("text/uri-list")));

    std::optional<QByteArray> list;
    overlay->receive(QStringLiteral("text/uri-list"), [&](const std::optional<QByteArray>& data) { list = data; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.has_value(); }, 5000)) << "the list never came";
    EXPECT_EQ(list->trimmed(), QByteArray("file:///tmp/kestrove-kwin-drag.txt"));

    overlay->acceptDrop(true);
    ASSERT_TRUE(kwin.send("move 440 330"));
    // Said again after the motion, so that the last answer before the release is a yes.
    overlay->acceptDrop(true);
    ASSERT_TRUE(kwin.send("release 272"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dropped.isEmpty(); }, 5000)) << "no drop";
    // Must come before the wait for drag-end, since the source's drag is over only once the
    // receiver has finished with the drop.
    overlay->finishDrop(true);
    EXPECT_TRUE(saidBy("drag-end", 5000));
    // Leaves time for a late drag-failed or asked-to-delete, which the final read then picks up.
    QTest::qWait(300);
    said += source.readAllStandardOutput();
    EXPECT_FALSE(said.contains("drag-failed")) << said.toStdString();
    EXPECT_FALSE(said.contains("asked-to-delete")) << "a copy, never a move";
    overlay->hide();
    source.terminate();
    source.waitForFinished(3000);
}
