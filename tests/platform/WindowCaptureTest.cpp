#include "platform/x11/ScreenCapture.h"

#include "support/TestServers.h"

#include <QTest>
#include <gtest/gtest.h>

#include <xcb/composite.h>

using namespace kestrove;

namespace {

xcb_window_t paintedWindow(xcb_connection_t* c, xcb_window_t root, QRect at, uint32_t rgb)
{
    const xcb_window_t id = xcb_generate_id(c);
    const uint32_t values[] = {rgb};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, int16_t(at.x()), int16_t(at.y()), uint16_t(at.width()),
                      uint16_t(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      values);
    xcb_map_window(c, id);
    xcb_flush(c);
    return id;
}

// How many pixels of `image` are not `colour`.
int otherPixels(const QImage& image, const QColor& colour)
{
    int other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) other += image.pixelColor(x, y) != colour ? 1 : 0;
    return other;
}

} // namespace

// A window half covered by another: its picture holds its own pixels only, read from the copy
// the server keeps once windows are redirected, as under a compositor. Without that copy there
// is nothing but the screen, and the grab says so instead of handing back the other window.
TEST(WindowCapture, ACoveredWindowGivesOnlyItsOwnPixels)
{
    kestrove::testing::XServer x;
    REQUIRE_RUNNING(x);
    xcb_connection_t* c = x.connection();
    const xcb_window_t below = paintedWindow(c, x.root(), QRect(100, 100, 200, 100), 0x336699);
    paintedWindow(c, x.root(), QRect(150, 120, 200, 100), 0xcc3333);
    QTest::qWait(100);

    EXPECT_FALSE(platform::grabWindowContents(below, x.display())) << "nothing redirected yet";
    const std::optional<QImage> screen = platform::grabScreen(x.display());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->pixelColor(200, 150), QColor(0xcc, 0x33, 0x33)) << "the screen shows the window on top";

    xcb_composite_query_version_reply_t* version = xcb_composite_query_version_reply(
        c, xcb_composite_query_version(c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION), nullptr);
    ASSERT_TRUE(version) << "Xvfb has no Composite";
    std::free(version);
    xcb_composite_redirect_subwindows(c, x.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(c);
    std::optional<QImage> own;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            own = platform::grabWindowContents(below, x.display());
            return own && otherPixels(*own, QColor(0x33, 0x66, 0x99)) == 0;
        },
        5000))
        << (own ? otherPixels(*own, QColor(0x33, 0x66, 0x99)) : -1) << " pixels of something else";
    EXPECT_EQ(own->size(), QSize(200, 100));
}
