#include "app/DialPanel.h"
#include "card/CardView.h"
#include "card/ResultCard.h"
#include "core/FileDials.h"
#include "dial/DialView.h"
#include "platform/sound/Sounds.h"
#include "platform/x11/X11Windows.h"

#include "support/ChildRun.h"
#include "support/TestServers.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrove;

// Pictures of the open dial and of the card on a real X server, written to the build folder
// (screenshots/) for a person to look at. The test starts its own Xvfb and stops it again.

namespace {

QString shotFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
}

struct Silent final : platform::Sounds {
    void play(platform::Sound, double) override {}
};

bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void takePicturesOnX()
{
    ASSERT_TRUE(platform::onX11());
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    QDir().mkpath(shotFolder());

    // A green desktop, so that anything the overlay paints where it should not shows.
    QWidget desktop;
    desktop.setWindowFlags(Qt::FramelessWindowHint);
    desktop.setStyleSheet(QStringLiteral("background: rgb(40, 160, 60);"));
    desktop.setGeometry(screen->geometry());
    desktop.show();
    QTest::qWait(200);

    Silent silent;
    DialPanel panel;
    Prefs settings;
    panel.prefs = [&] { return settings; };
    panel.sounds = &silent;
    const QPoint centre = screen->geometry().center();
    QCursor::setPos(centre);
    panel.openDial(makeFileDial(FileKind::image, 2), centre);
    // Point at the Convert slice's middle chip (the recipe slice comes first); the panel's own
    // tracker follows the pointer.
    const double step = 2 * M_PI / panel.model().dial().slices.size();
    const auto polar = [&](double r, double a) {
        return centre + QPoint(int(std::lround(r * std::sin(a))), int(std::lround(-r * std::cos(a))));
    };
    QCursor::setPos(polar(170, step));
    QTest::qWait(900);
    ASSERT_TRUE(panel.model().selection());
    EXPECT_EQ(panel.model().selection(), (DialSelection{1, 1}));
    panel.view().settle();
    QTest::qWait(100);
    const QImage dial = screen->grabWindow(0).toImage();
    ASSERT_TRUE(dial.save(QDir(shotFolder()).filePath(QStringLiteral("dial.png"))));
    // The slice and its chosen chip are lit; the desktop shows around the dial (the window
    // is shaped: there is no compositor).
    const QColor accent(0xFF, 0x6B, 0x52);
    const QColor green(40, 160, 60);
    EXPECT_TRUE(near(dial.pixelColor(polar(110, step)), accent)) << "the slice";
    EXPECT_TRUE(near(dial.pixelColor(polar(190, step)), accent)) << "its chip";
    EXPECT_TRUE(near(dial.pixelColor(centre + QPoint(-225, -225)), green)) << "a corner of the panel";
    EXPECT_TRUE(near(dial.pixelColor(polar(150, step + M_PI)), green)) << "between ring and chips";
    panel.closeDial();

    ResultCard card;
    card.revealFiles = [](const QStringList&) {};
    CardContent content;
    content.symbol = QStringLiteral("checkmark");
    content.title = QStringLiteral("holiday compressed.jpg");
    content.detail = QStringLiteral("2.4 MB → 812 KB\nSaved to Pictures");
    content.outputs = {QStringLiteral("/tmp/holiday compressed.jpg")};
    card.showCard(content);
    QTest::qWait(400);
    const QImage shot = screen->grabWindow(0).toImage();
    ASSERT_TRUE(shot.save(QDir(shotFolder()).filePath(QStringLiteral("card.png"))));
    const QRect frame = card.view().geometry();
    EXPECT_EQ(frame.right(), screen->availableGeometry().right());
    EXPECT_TRUE(near(shot.pixelColor(frame.topLeft() + QPoint(200, 30)), QColor::fromRgbF(0.105f, 0.105f, 0.125f)));
    EXPECT_TRUE(near(shot.pixelColor(frame.topLeft() + QPoint(3, 3)), green)) << "the card's margin";

    // A title too long for one line wraps.
    CardContent wrapped;
    wrapped.symbol = QStringLiteral("exclamationmark.triangle.fill");
    wrapped.isError = true;
    wrapped.title = QStringLiteral("Nothing on this desktop can keep the computer awake");
    card.showCard(wrapped);
    QTest::qWait(400);
    ASSERT_TRUE(screen->grabWindow(0).toImage().save(QDir(shotFolder()).filePath(QStringLiteral("card-wrapped.png"))));
    EXPECT_GE(card.view().titleLines().size(), 2);
}

} // namespace

TEST(DialOnX11, PicturesOfTheDialAndTheCard)
{
    if (childrun::inChild()) {
        takePicturesOnX();
        return;
    }
    const kestrove::testing::XServer server;
    REQUIRE_RUNNING(server);
    QProcessEnvironment env = server.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const auto child = childrun::runChild(env);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(shotFolder()).filePath(QStringLiteral("dial.png"))));
    EXPECT_TRUE(QFile::exists(QDir(shotFolder()).filePath(QStringLiteral("card.png"))));
}
