// The overlay client against a real compositor: a headless sway run as an unprivileged user.

#include "platform/wayland/LayerOverlay.h"

#include "support/SwayServer.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrove::platform;
using kestrove::testing::SwayServer;

TEST(LayerOverlay, CoversTheOutputDrawsAndGoesWhenTheConnectionBreaks)
{
    SwayServer sway(1, {QStringLiteral("output HEADLESS-1 resolution 1280x800")});
    REQUIRE_RUNNING(sway);
    qputenv("WAYLAND_DISPLAY", sway.socket().toUtf8());
    std::unique_ptr<LayerOverlay> overlay = makeLayerOverlay();
    QSignalSpy closed(overlay.get(), &LayerOverlay::closed);

    ASSERT_TRUE(overlay->show(std::nullopt));
    EXPECT_TRUE(overlay->shown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->size().isEmpty(); }, 5000)) << "never configured";
    EXPECT_EQ(overlay->size(), QSize(1280, 800)) << "the whole output";
    EXPECT_EQ(overlay->scale(), 1);

    // Two buffers: a third picture waits until the compositor lets one go.
    QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(20, 20, 20, 200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->draw(picture, {10, 10}); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->draw(picture, {20, 20}); }, 2000));

    overlay->hide();
    EXPECT_FALSE(overlay->shown());
    EXPECT_TRUE(overlay->size().isEmpty());
    EXPECT_FALSE(overlay->draw(picture, {0, 0}));
    EXPECT_EQ(closed.size(), 0) << "closed tells of the compositor's doing only";

    // Shown again on the same connection; then the compositor goes away under it.
    ASSERT_TRUE(overlay->show(std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->size().isEmpty(); }, 5000));
    sway.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000)) << "no word of the broken connection";
    EXPECT_FALSE(overlay->shown());
    EXPECT_FALSE(overlay->show(std::nullopt)) << "no compositor to show it on";
}

TEST(LayerOverlay, WithoutACompositorNothingShows)
{
    QTemporaryDir nowhere;
    qputenv("WAYLAND_DISPLAY", nowhere.filePath(QStringLiteral("wayland-0")).toUtf8());
    std::unique_ptr<LayerOverlay> overlay = makeLayerOverlay();
    EXPECT_FALSE(overlay->show(std::nullopt));
    EXPECT_FALSE(overlay->shown());
    bool answered = false;
    std::optional<QByteArray> data = QByteArray("x");
    overlay->receive(QStringLiteral("text/uri-list"), [&](const std::optional<QByteArray>& got) {
        answered = true;
        data = got;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 1000)) << "a read with no drag still answers";
    EXPECT_FALSE(data);
}
