// The headless GNOME Shell the GNOME end-to-end tests run under, checked for what they rely on:
// it starts with the tests' unlock extension on, so that its state can be read; remote-desktop
// input takes the pointer where asked; a native Wayland program drags a real file and a window
// placed and raised under the pointer mid-drag, as the dial is, receives the drop; its pictures
// show what is on screen; and it comes back after a restart, extensions and all.

#include "support/GnomeShellServer.h"
#include "support/TestServers.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using kestrove::testing::GnomeShellServer;
using kestrove::testing::GtkHelper;
using kestrove::testing::PrivateBus;

namespace {

constexpr int kLeftAlt = 56;

// Places the window titled `title` with its centre on `at`, above the others, as the dial's
// extension does with the dial.
bool placeUnder(GnomeShellServer& shell, const QString& title, QPoint at)
{
    const QString place =
        QStringLiteral("(() => { const w = global.get_window_actors().map(a => a.meta_window).find(w => w.get_title() "
                       "=== '%1'); if (!w) return false; const r = w.get_frame_rect(); w.make_above(); w.raise(); "
                       "w.move_frame(true, %2 - r.width / 2, %3 - r.height / 2); return true; })()")
            .arg(title)
            .arg(at.x())
            .arg(at.y());
    // A window placed before mutter has placed it itself is put back: placed again until it stays.
    return QTest::qWaitFor(
        [&] {
            if (shell.eval(place) != QStringLiteral("true")) return false;
            return QTest::qWaitFor(
                [&] {
                    const auto window = shell.window(title);
                    return window && window->above && window->frame.contains(at);
                },
                500);
        },
        10000);
}

} // namespace

TEST(GnomeShellHarness, StartsUnlockedTakesThePointerWhereAskedPicturesTheScreenAndRestarts)
{
    PrivateBus bus;
    REQUIRE_RUNNING(bus);
    GnomeShellServer shell(bus);
    REQUIRE_RUNNING(shell);

    EXPECT_EQ(shell.eval(QStringLiteral("1 + 2")), QStringLiteral("3")) << "the unlock extension lets Eval in";
    EXPECT_EQ(shell.eval(QStringLiteral("Main.overview.visible")), QStringLiteral("false"));
    EXPECT_FALSE(shell.eval(QStringLiteral("throw new Error('no')")).has_value()) << "a failed script is no answer";

    for (const QPoint to : {QPoint(400, 300), QPoint(1000, 700), QPoint(37, 611)}) {
        EXPECT_TRUE(shell.moveTo(to));
        EXPECT_EQ(shell.pointer(), to);
    }
    EXPECT_TRUE(shell.warpPointer({640, 400}));
    EXPECT_EQ(shell.pointer(), QPoint(640, 400));
    ASSERT_TRUE(shell.press());
    EXPECT_EQ(shell.pointerMask().value_or(0) & 0x100, 0x100) << "the shell holds button 1";
    ASSERT_TRUE(shell.release());

    // A window of another program, placed where the picture must show it.
    GtkHelper target(shell, QStringLiteral("gtk_drop_target.py"), {QStringLiteral("harness target")});
    ASSERT_TRUE(target.saidBy("mapped", 15000)) << target.said().toStdString();
    ASSERT_TRUE(shell.waitForWindow(QStringLiteral("harness target")));
    ASSERT_TRUE(placeUnder(shell, QStringLiteral("harness target"), {900, 500}));
    const QRect frame = shell.windowFrame(QStringLiteral("harness target")).value_or(QRect());
    const QString path = shell.screenshot(QStringLiteral("gnome-shell-harness"));
    ASSERT_FALSE(path.isEmpty()) << "the shell took no picture";
    const QImage picture(path);
    ASSERT_EQ(picture.size(), QSize(GnomeShellServer::kWidth, GnomeShellServer::kHeight));
    // The window's light face against the desktop beside it: not a blank picture.
    const QColor inside = picture.pixelColor(frame.center());
    const QColor outside = picture.pixelColor(frame.left() - 200, frame.center().y());
    EXPECT_GT(std::abs(inside.lightness() - outside.lightness()), 60)
        << "inside " << inside.name().toStdString() << " outside " << outside.name().toStdString();

    // A restart on the same buses and home: up again, the extension on again, input again.
    ASSERT_TRUE(shell.start()) << shell.unavailable().toStdString();
    EXPECT_EQ(shell.eval(QStringLiteral("global.context.unsafe_mode")), QStringLiteral("true"));
    EXPECT_TRUE(shell.moveTo({200, 150}));
    EXPECT_EQ(shell.pointer(), QPoint(200, 150));
    // Switched off and on again while the shell runs, as a user does in the extensions app.
    const QString unlock = QString::fromLatin1(GnomeShellServer::kUnlockUuid);
    EXPECT_TRUE(shell.disableExtension(unlock));
    EXPECT_FALSE(shell.eval(QStringLiteral("1")).has_value()) << "Eval is shut again without the extension";
    EXPECT_TRUE(shell.enableExtension(unlock));
    EXPECT_EQ(shell.eval(QStringLiteral("1")), QStringLiteral("1"));
}

TEST(GnomeShellHarness, AFileDraggedByANativeProgramDropsOnAWindowPlacedUnderThePointerMidDrag)
{
    PrivateBus bus;
    REQUIRE_RUNNING(bus);
    GnomeShellServer shell(bus);
    REQUIRE_RUNNING(shell);

    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("report.txt"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("a real file\n");
    written.close();
    const QByteArray url = QUrl::fromLocalFile(file).toEncoded();

    GtkHelper source(shell, QStringLiteral("gtk_drag_source.py"), {QString::fromUtf8(url)});
    ASSERT_TRUE(source.saidBy("mapped", 15000)) << source.said().toStdString();
    // The source is maximized: any point below the top bar is on it once mutter has done so.
    const QPoint start(400, 300);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shell.windowFrame(QStringLiteral("drag source")).value_or(QRect()).contains(start); }, 15000));
    ASSERT_TRUE(shell.moveTo(start));
    ASSERT_TRUE(shell.press());
    for (int step = 0; step < 10 && !source.saidBy("drag-begin", 200); ++step) ASSERT_TRUE(shell.move(6, 4));
    ASSERT_TRUE(source.saidBy("drag-begin", 5000)) << source.said().toStdString();
    // Alt pressed and let go during the drag, as the gesture does: the shell sees both at once.
    ASSERT_TRUE(shell.key(kLeftAlt, true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return (shell.pointerMask().value_or(0) & 0x108) == 0x108; }, 5000))
        << "mask " << shell.pointerMask().value_or(-1);
    ASSERT_TRUE(shell.key(kLeftAlt, false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.pointerMask().value_or(0x8) == 0x100; }, 5000))
        << "mask " << shell.pointerMask().value_or(-1);

    // A window that shows up mid-drag, placed under the pointer and raised, then the pointer
    // moves over it a little, as a user's hand would.
    GtkHelper target(shell, QStringLiteral("gtk_drop_target.py"), {QStringLiteral("harness target")});
    ASSERT_TRUE(target.saidBy("mapped", 15000)) << target.said().toStdString();
    ASSERT_TRUE(shell.waitForWindow(QStringLiteral("harness target")));
    const QPoint at = shell.pointer().value_or(QPoint());
    ASSERT_TRUE(placeUnder(shell, QStringLiteral("harness target"), at));
    for (int step = 0; step < 50 && !target.saidBy("motion", 200); ++step)
        ASSERT_TRUE(shell.move(step % 2 ? -3 : 3, step % 2 ? -2 : 2));
    ASSERT_TRUE(target.saidBy("motion", 5000)) << "the drag never entered the placed window";
    EXPECT_FALSE(shell.screenshot(QStringLiteral("gnome-shell-harness-mid-drag")).isEmpty());
    ASSERT_TRUE(shell.release());

    const std::optional<QByteArray> dropped = target.saidBy("dropped", 10000);
    ASSERT_TRUE(dropped) << target.said().toStdString();
    EXPECT_EQ(*dropped, "dropped " + url);
    EXPECT_TRUE(source.saidBy("drag-end", 5000)) << source.said().toStdString();
    EXPECT_FALSE(source.said().contains("asked-to-delete")) << "a copy leaves the original alone";
    EXPECT_TRUE(QFile::exists(file));
}
