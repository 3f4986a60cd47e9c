/*
 * Tests focus mode at three levels: choosing the window to leave clear, refusing to start without
 * a compositor, and a real overlay on a test X server. The first two run in this process, whose Qt
 * is offscreen. The live checks need Qt on xcb, so they are registered as named roles and run in a
 * child process. The parent prepares windows and the compositor selection, passes window ids
 * through the environment and expects an empty string back. Any other text is the reason for the
 * failure.
 */
#include "utilities/FocusMode.h"

#include "core/Texts.h"

#include "platform/TestRoles.h"
#include "support/TestServers.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <xcb/shape.h>

using namespace kestrove;
using platform::ClientWindow;

TEST(FocusTarget, TheFrontWindowOfTheActiveApp)
{
    const qint64 self = 10;
    // Builds a window at the origin, since these cases vary its size and flags but not its
    // position. A pid of 0 stands for a window that names no process.
    auto w = [](quint32 id, qint64 pid, int width, int height, bool normal = true, bool hidden = false) {
        return ClientWindow{id, pid, normal, hidden, QRect(0, 0, width, height)};
    };
    struct Case {
        const char* why;
        std::vector<ClientWindow> windows; // front first
        std::optional<quint32> active;
        std::optional<quint32> target;
    };
    // The size cases pin both limits: 120 wide or 80 high is still small, while 121 by 81 counts.
    // In the dialog case window 1 is active but 120 wide, window 2 of the same process is 80 high
    // and window 3 belongs to process 30, so the search ends at window 4.
    const Case cases[] = {
        {"the active window", {w(1, 20, 800, 600), w(2, 30, 800, 600)}, 1, 1},
        {"no active window", {w(1, 20, 800, 600)}, std::nullopt, std::nullopt},
        {"an active window the list lacks", {w(1, 20, 800, 600)}, 9, std::nullopt},
        {"a small dialog leaves its app's window clear",
         {w(1, 20, 120, 300), w(2, 20, 300, 80), w(3, 30, 800, 600), w(4, 20, 800, 600)},
         1,
         4},
        {"panels and menus don't count", {w(1, 20, 800, 600, false), w(2, 20, 800, 600)}, 1, 2},
        {"a minimised window doesn't count", {w(1, 20, 800, 600, true, true), w(2, 20, 121, 81)}, 1, 2},
        {"only small windows: none", {w(1, 20, 120, 600), w(2, 20, 800, 80)}, 1, std::nullopt},
        {"our own window is active: none", {w(1, self, 800, 600), w(2, 20, 800, 600)}, 1, std::nullopt},
        {"an overlay of ours is never the target", {w(7, 0, 1920, 1080), w(2, 20, 800, 600)}, 7, std::nullopt},
        {"a window naming no process stands alone", {w(1, 0, 800, 600), w(2, 0, 800, 600)}, 2, 2},
        {"a small window naming no process: none", {w(1, 0, 100, 600)}, 1, std::nullopt},
    };
    // The set {7} holds the ids of our overlays. It is needed besides the pid, because the overlay
    // in the table carries pid 0 and could not be recognised as ours by process.
    for (const Case& c : cases) EXPECT_EQ(focusTarget(c.windows, c.active, self, {7}), c.target) << c.why;
}

TEST(FocusMode, WithoutACompositorItSaysSoAndStaysOff)
{
    // The refusal is compared word for word below, so the language has to be fixed first.
    setTurkishUI(false);
    FocusMode focus;
    int changes = 0;
    QObject::connect(&focus, &FocusMode::changed, &focus, [&] { ++changes; });
    // Offscreen here: no X server, so no compositor either.
    EXPECT_EQ(focus.start(), QString("Focus needs a desktop with compositing turned on"));
    EXPECT_FALSE(focus.isOn());
    EXPECT_TRUE(focus.layers().empty());
    // Stopping after a refused start must stay silent: listeners were not told of an on, so they
    // must not hear of an off.
    focus.stop();
    EXPECT_EQ(changes, 0);
}

namespace {

// Reads a window id that the parent wrote as a decimal number. An unset or unreadable variable
// gives 0, which is no window.
xcb_window_t envWindow(const char* name)
{
    return xcb_window_t(qEnvironmentVariable(name).toUInt());
}

// The top-level window (frame) that holds `window`, a child of the root.
xcb_window_t frameOf(xcb_connection_t* c, xcb_window_t window)
{
    // A window manager may wrap a window in one or more frames, so this climbs until the parent is
    // the root. A window that is already a child of the root is returned as it is.
    for (;;) {
        // There is no reply when the window has gone or the connection is broken. The result is
        // then no window, which matches none of the root's children.
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == root) return window;
        window = parent;
    }
}

// Position of each window's frame among the root's children, bottom first.
std::vector<int> stackPositions(xcb_connection_t* c, xcb_window_t root, const std::vector<xcb_window_t>& windows)
{
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    std::vector<int> positions;
    if (!tree) return positions;
    // This points into the reply, so the reply may be freed only after the last lookup.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (const xcb_window_t w : windows) {
        const xcb_window_t frame = frameOf(c, w);
        int at = -1;
        for (int i = 0; i < count; ++i)
            if (children[i] == frame) at = i;
        positions.push_back(at);
    }
    std::free(tree);
    return positions;
}

// Checks the order from bottom to top; other windows may lie in between. Positions 3, 5, 6 pass.
// Testing the first for -1 is enough, because the rising order then rules out -1 for the other
// two.
bool isBetween(xcb_connection_t* c, xcb_window_t root, xcb_window_t below, xcb_window_t overlay, xcb_window_t above)
{
    const auto p = stackPositions(c, root, {below, overlay, above});
    return p.size() == 3 && p[0] >= 0 && p[0] < p[1] && p[1] < p[2];
}

// Runs focus mode for real on the test's X server: Qt of this child process is on xcb.
const test::RoleRegistration focusRole("focus-follows", []() -> QString {
    // A connection apart from Qt's own, so the checks see what the server really holds and not
    // what Qt believes.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t a = envWindow("FOCUS_A");
    const xcb_window_t b = envWindow("FOCUS_B");
    // With --sync xdotool returns once the window is active, so the next check doesn't race the
    // window manager. The 10 seconds bound the wait if that never happens.
    auto activate = [](xcb_window_t w) {
        QProcess p;
        p.start("xdotool", {"windowactivate", "--sync", QString::number(w)});
        return p.waitForFinished(10000) && p.exitCode() == 0;
    };

    FocusMode focus;
    if (const auto refused = focus.start()) return "it did not start: " + *refused;
    if (focus.layers().size() != 1) return QStringLiteral("%1 overlays for one screen").arg(focus.layers().size());
    FocusOverlay* overlay = focus.layers().front();
    const auto id = xcb_window_t(overlay->winId());

    // An empty input shape lets clicks fall through to the windows below. A failed query becomes
    // -1, so it can't pass for the wanted 0 rectangles.
    auto* shape = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_INPUT), nullptr);
    const int inputRects = shape ? shape->rectangles_len : -1;
    std::free(shape);
    if (inputRects != 0) return QStringLiteral("the overlay takes input (%1 rectangles)").arg(inputRects);

    // The parent activated B before starting this child, so the first target is B and A must be
    // below the overlay. Stacking and fading in need the event loop, hence the polling.
    if (!QTest::qWaitFor([&] { return isBetween(c, root, a, id, b) && overlay->windowOpacity() > 0.99; }, 5000))
        return "the overlay is not just below the active window B";
    if (!overlay->geometry().contains(QRect(0, 0, 1280, 800))) return "the overlay doesn't cover the screen";

    if (!activate(a)) return "window A couldn't be activated";
    if (!QTest::qWaitFor([&] { return isBetween(c, root, b, id, a); }, 5000))
        return "the overlay did not follow to below window A";

    // A window of our own in front: nothing of ours is the front window, so the overlay fades.
    QWidget own;
    own.setGeometry(200, 200, 500, 400);
    own.show();
    if (!QTest::qWaitForWindowExposed(&own) || !activate(xcb_window_t(own.winId())))
        return "our own window couldn't be shown";
    if (!QTest::qWaitFor([&] { return overlay->windowOpacity() < 0.01; }, 5000))
        return "the overlay did not fade while our own window is in front";

    // The pointer clears itself when the overlay is deleted. Focus mode counts as off and lists no
    // layers right after stop, while the widget lives on until its fade has ended.
    QPointer<FocusOverlay> gone(overlay);
    focus.stop();
    if (!focus.layers().empty() || focus.isOn()) return "still on after stop";
    if (!QTest::qWaitFor([&] { return !gone; }, 3000)) return "the overlay was not removed after fading out";
    xcb_disconnect(c);
    return {};
});

// The reverse of the role above: here a refusal is the success. It has to run while nobody owns
// the compositor selection.
const test::RoleRegistration refusedRole("focus-no-compositor", []() -> QString {
    FocusMode focus;
    const auto refused = focus.start();
    if (!refused) return "it started without a compositor";
    if (!focus.layers().empty()) return "it covered the screen";
    return {};
});

// Gives an empty string for a normal exit with code 0, otherwise what the child wrote to standard
// error. The environment is taken by value, so the additions don't reach the caller.
std::string runRole(const kestrove::testing::XServer& x, const char* role, QProcessEnvironment env)
{
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess child;
    test::startRole(child, role, env);
    // The limit must stay above the sum of the waits inside a role, or a slow run would be killed
    // before it could report its own reason.
    if (!child.waitForFinished(60000)) {
        child.kill();
        // Waits again so that the killed process has ended before the QProcess is destroyed.
        child.waitForFinished();
        return "the child did not finish";
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return child.readAllStandardError().toStdString();
    return {};
}

} // namespace

TEST(FocusModeX11, TheOverlaySitsBelowTheActiveWindowAndFollowsIt)
{
    kestrove::testing::XServer x(true);
    REQUIRE_RUNNING(x);
    xcb_connection_t* c = x.connection();

    // This must come before the selection is taken below, because the role expects to find no
    // compositor.
    EXPECT_EQ(runRole(x, "focus-no-compositor", {}), "");

    // The test plays the compositor: it owns the selection a compositing manager owns.
    const xcb_window_t cm = kestrove::testing::makeWindow(c, x.root(), -10, -10, 1, 1, 0);
    xcb_set_selection_owner(c, cm, kestrove::testing::internAtom(c, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);

    // Two windows of another app (this test process).
    const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
    std::vector<xcb_window_t> windows;
    // Both windows are larger than 120 by 80, so neither is passed over as small.
    for (const QRect& r : {QRect(100, 100, 600, 400), QRect(300, 200, 600, 400)}) {
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {0x336699};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x.root(), int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL, values);
        // Set before the window is mapped, so it is already there when the window is first looked
        // at. The child has a different pid and therefore sees both windows as another app's.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, kestrove::testing::internAtom(c, "_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, w);
        windows.push_back(w);
    }
    xcb_flush(c);
    // Activation goes through the window manager, so both windows have to be managed before one is
    // activated.
    for (const xcb_window_t w : windows) ASSERT_TRUE(x.waitManaged(w));
    ASSERT_TRUE(x.run("xdotool", {"windowactivate", "--sync", QString::number(windows[1])}));

    QProcessEnvironment env;
    env.insert("FOCUS_A", QString::number(windows[0]));
    env.insert("FOCUS_B", QString::number(windows[1]));
    EXPECT_EQ(runRole(x, "focus-follows", env), "");
}
