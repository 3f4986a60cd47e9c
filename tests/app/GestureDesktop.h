#pragma once

// The desktop the gesture's end-to-end tests run the app in: a private X server with a window
// manager, a session bus and a home of the test's own, the drag source, and a look at the
// screen. Every step leaves a screenshot in the build folder ("gesture-e2e/<test>").

#include "core/FileDials.h"
#include "core/Prefs.h"
#include "dial/DialGeometry.h"
#include "platform/text/Ocr.h"
#include "support/AppHome.h"
#include "support/EndToEnd.h"

#include "support/TestServers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace kestrove::testing::gesture {

using kestrove::testing::PrivateBus;
using kestrove::testing::Programs;
using kestrove::testing::waitUntil;
using kestrove::testing::XServer;

inline constexpr int screenWidth = 1280, screenHeight = 800;
inline const QPoint dialCentre(640, 400);

// A look at the X server from the test: the app's windows, pictures of the screen.
class Screen : public kestrove::testing::ScreenLook {
public:
    using ScreenLook::ScreenLook;

    std::optional<QRect> overlayHolding(QPoint point)
    {
        for (const QRect& r : overlays())
            if (r.contains(point)) return r;
        return std::nullopt;
    }
    // The dial's window, as large as the panel, holding `point`.
    std::optional<QRect> dial(QPoint point)
    {
        for (const QRect& r : overlays())
            if (r.contains(point) && r.width() >= int(dialGeometry::panelSide)) return r;
        return std::nullopt;
    }
    // A window of the size of the result card at the bottom right of the screen (the dial
    // near that corner is larger).
    std::optional<QRect> card()
    {
        for (const QRect& r : overlays())
            if (r.right() > screenWidth - 200 && r.bottom() > screenHeight - 200 && r.width() < 600 &&
                r.width() < int(dialGeometry::panelSide))
                return r;
        return std::nullopt;
    }

    // The lines of the card on screen as the text recogniser reads them, joined by spaces; empty
    // without a card.
    QString cardText()
    {
        const std::optional<QRect> shown = card();
        if (!shown) return {};
        const QImage picture = grab().copy(*shown);
        QStringList lines;
        for (const platform::OcrLine& line : platform::recognizeText(
                 picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)))
            lines << line.text;
        return lines.join(QLatin1Char(' '));
    }
    // How many pixels of `area` are not the black of the bare root window; those of the card,
    // which may lie under the panel near the bottom right, are not counted.
    int drawnPixels(const QRect& area)
    {
        const QImage shot = grab();
        const QRect shown = card().value_or(QRect());
        int drawn = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2)
                if (shot.rect().contains(x, y) && !shown.contains(x, y) && (shot.pixel(x, y) & 0xffffff) != 0) ++drawn;
        return drawn;
    }
};

// The point on screen of `angle` (0 up, clockwise) at `radius` from the dial's centre.
inline QPoint onDial(double angle, double radius, QPoint centre = dialCentre)
{
    return centre + QPoint(int(std::lround(std::sin(angle) * radius)), int(std::lround(-std::cos(angle) * radius)));
}

inline int sliceNamed(const Dial& dial, const QString& title)
{
    for (int i = 0; i < dial.slices.size(); ++i)
        if (dial.slices[i].title == title) return i;
    return -1;
}

// Between the hub and the ring: where a slice is chosen.
inline constexpr double sliceRadius = (dialGeometry::innerRadius + dialGeometry::ringRadius) / 2;

// A desktop of the test's own: X server, window manager, session bus and home, with the app
// running in it. Everything started here ends with the test.
class GestureEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PROGRAM("xdotool");
        server_ = std::make_unique<XServer>(
            XServer::Options{QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight), false, {}});
        REQUIRE_RUNNING(*server_);
        screen_ = std::make_unique<Screen>(server_->displayName());
        ASSERT_TRUE(screen_->ok());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        shots_ = QStringLiteral(KESTROVE_BINARY_DIR "/gesture-e2e/") + QString::fromLatin1(info->name());
        QDir(shots_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(shots_));

        // A home of the run's own, and a session bus of its own.
        ASSERT_TRUE(home_.isValid());
        env_ = kestrove::testing::appEnvironment(home_, server_->display());

        bus_ = std::make_unique<PrivateBus>();
        REQUIRE_RUNNING(*bus_);
        env_.insert("DBUS_SESSION_BUS_ADDRESS", bus_->address());
        server_->startWindowManager(env_);
        REQUIRE_RUNNING(*server_);

        // The picture the tests drag, with a gradient so that it is a real photo to convert.
        ASSERT_TRUE(QDir().mkpath(pictures()));
        QImage picture(320, 200, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, 320, 200);
        g.setColorAt(0, QColor(250, 120, 60));
        g.setColorAt(1, QColor(40, 80, 200));
        p.fillRect(picture.rect(), g);
        p.end();
        ASSERT_TRUE(picture.save(photo(), "JPEG"));

        // The settings the run starts with: the defaults unless a test has its own.
        if (const std::optional<Prefs> prefs = startPrefs()) {
            ASSERT_TRUE(kestrove::testing::markWelcomed(home_.filePath(".config"), *prefs->toJson()));
        }
        // What a run killed in the middle of a job left in the app's temporary folder.
        ASSERT_TRUE(QDir().mkpath(staleFile().section('/', 0, -2)));
        QFile stale(staleFile());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
        app_ = &programs_.start(QStringLiteral(KESTROVE_BINARY), {}, env_);
        ASSERT_EQ(app_->state(), QProcess::Running);
    }

    virtual std::optional<Prefs> startPrefs() const { return std::nullopt; }

    // Ends the app as a log-out does; true when it quit.
    bool quitApp()
    {
        app_->terminate();
        const bool quit = app_->waitForFinished(10000);
        quitChecked_ = true;
        return quit;
    }

    void TearDown() override
    {
        if (!app_ || quitChecked_) return;
        EXPECT_EQ(app_->state(), QProcess::Running) << "the app ended during the test";
        // It quits as on a log-out, giving back what it holds of the keyboard.
        app_->terminate();
        EXPECT_TRUE(app_->waitForFinished(10000)) << "the app did not quit on SIGTERM";
        if (HasFailure()) std::fprintf(stderr, "The app said:\n%s\n", app_->readAllStandardError().constData());
    }

    QString pictures() const { return home_.filePath("Pictures"); }
    QString photo() const { return pictures() + "/photo.jpg"; }
    QString home() const { return home_.path(); }
    QString staleFile() const { return home_.filePath(".cache/kestrove/tmp/kestrove-8F3A.jpg"); }
    Screen& screen() { return *screen_; }

    QString xdotool(const QStringList& arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start("xdotool", arguments);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Moves the pointer there in small steps, as a hand does, so that the drag follows.
    void glide(QPoint to)
    {
        const int steps = 12;
        const QPoint from = pointer_;
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * i / steps;
            xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
            QThread::msleep(15);
        }
        pointer_ = to;
    }

    void snapshot(const char* name)
    {
        screen_->grab().save(QStringLiteral("%1/%2-%3.png").arg(shots_).arg(++step_).arg(QString::fromLatin1(name)));
    }

    // Starts the drag source with `arguments`, presses on its window and drags to `to`; the
    // source's output then says how the drag ended. Later drags press on the same window again.
    QProcess* dragFromSource(const QStringList& arguments, QPoint to = dialCentre)
    {
        QProcess& source = programs_.start(QStringLiteral(KESTROVE_DRAG_SOURCE), arguments, env_);
        QString window;
        for (int attempt = 0; attempt < 5 && window.isEmpty(); ++attempt) {
            waitUntil(
                [&] {
                    window = xdotool({"search", "--onlyvisible", "--name", "kestrove-drag-source"}).section('\n', 0, 0);
                    return !window.isEmpty();
                },
                4);
            // A map request the window manager lost is made again.
            if (window.isEmpty())
                for (const QString& lost :
                     xdotool({"search", "--name", "kestrove-drag-source"}).split('\n', Qt::SkipEmptyParts))
                    xdotool({"windowmap", lost});
        }
        if (window.isEmpty()) {
            ADD_FAILURE() << "the drag source's window did not show: " << source.readAllStandardError().toStdString();
            return nullptr;
        }
        // The app has had its start-up by now; nothing of it is on screen before a gesture.
        QThread::sleep(2);
        snapshot("before");
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
            if (line.startsWith("X=")) sourceAt_.setX(line.mid(2).toInt() + 100);
            if (line.startsWith("Y=")) sourceAt_.setY(line.mid(2).toInt() + 75);
        }
        return dragAgain(source, to) ? &source : nullptr;
    }

    // Presses on the source's window and drags to `to`.
    bool dragAgain(QProcess& source, QPoint to)
    {
        pointer_ = sourceAt_;
        xdotool({"mousemove", QString::number(pointer_.x()), QString::number(pointer_.y())});
        QThread::msleep(100);
        xdotool({"mousedown", "1"});
        const QByteArray before = said_;
        if (!waitUntil([&] { return sourceSaid(source).mid(before.size()).contains("dragging"); }, 5)) {
            ADD_FAILURE() << "the drag did not start";
            return false;
        }
        glide(to);
        QThread::msleep(200);
        return true;
    }

    // Alt during the drag: the dial for one picture must open under the pointer at `at`, drawn.
    // Its centre, which lies under the pointer unless the screen's edge moved the panel.
    std::optional<QPoint> openFileDialWithAlt(QPoint at = dialCentre)
    {
        xdotool({"keydown", "alt"});
        std::optional<QRect> dial;
        EXPECT_TRUE(waitUntil([&] { return (dial = screen_->dial(at)).has_value(); }, 5))
            << "no dial under the pointer at " << at.x() << "," << at.y();
        // Drawn within the appear animation, the first time at this place.
        EXPECT_TRUE(waitUntil([&] { return dial && screen_->drawnPixels(*dial) > 2000; }, 1.5))
            << "the dial at " << at.x() << "," << at.y() << " is not drawn";
        QThread::msleep(300);
        snapshot("file-dial");
        if (!dial) return std::nullopt;
        const QPoint centre = dial->center() + QPoint(1, 1); // QRect's centre rounds down
        const QRect area(0, 0, screenWidth, screenHeight);
        if (area.adjusted(230, 230, -230, -230).contains(at)) {
            EXPECT_LE((centre - at).manhattanLength(), 2) << "the dial is not centred on the pointer";
        }
        return centre;
    }

    // Over the Convert slice first, then out to its PNG chip, and let go there.
    void dropOnConvertToPng(QProcess& source, QPoint centre = dialCentre)
    {
        const Dial shown = arranged(makeFileDial(FileKind::image, 1), Prefs{});
        const int convert = sliceNamed(shown, "Convert");
        ASSERT_GE(convert, 0);
        int png = -1;
        for (int j = 0; j < shown.slices[convert].options.size(); ++j)
            if (shown.slices[convert].options[j].title == "PNG") png = j;
        ASSERT_GE(png, 0);
        const int n = int(shown.slices.size()), k = int(shown.slices[convert].options.size());
        glide(onDial(optionAngle(0, 1, convert, n), sliceRadius, centre));
        QThread::msleep(150);
        glide(onDial(optionAngle(png, k, convert, n), dialGeometry::orbitRadius, centre));
        // A moment's rest on the chip, as a hand makes, so that the app's answer to the last
        // position has reached the source on a busy machine too.
        QThread::msleep(500);
        snapshot("png-chip");
        letGo(source);
    }

    // Lets the drag go where the pointer is; the source must hear that it was copied.
    void letGo(QProcess& source)
    {
        const QByteArray before = sourceSaid(source);
        xdotool({"mouseup", "1"});
        xdotool({"keyup", "alt"});
        EXPECT_TRUE(waitUntil([&] { return sourceSaid(source).mid(before.size()).contains("dropped"); }, 10));
        EXPECT_TRUE(said_.mid(before.size()).contains("dropped 1"))
            << "the drop was not taken as a copy: " << said_.mid(before.size()).toStdString();
    }

    void expectConvertedPicture(const QString& result, QPoint at = dialCentre)
    {
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(result).size() > 0; }, 30)) << "no converted picture";
        EXPECT_TRUE(waitUntil([&] { return screen_->card().has_value(); }, 10)) << "no card on screen";
        QThread::msleep(300);
        snapshot("card");
        QImageReader reader(result);
        EXPECT_EQ(reader.format(), "png");
        EXPECT_EQ(reader.size(), QSize(320, 200));
        EXPECT_TRUE(waitUntil([&] { return !screen_->dial(at); }, 1)) << "the dial stayed open after the drop";
    }

    // Everything the source has written so far.
    const QByteArray& sourceSaid(QProcess& source)
    {
        source.waitForReadyRead(50);
        said_ += source.readAll();
        return said_;
    }

    // Over the slice of the file dial and let go there.
    void dropOnSlice(FileKind kind, const char* title)
    {
        const Dial shown = arranged(makeFileDial(kind, 1), Prefs{});
        const int slice = sliceNamed(shown, QString::fromUtf8(title));
        ASSERT_GE(slice, 0) << title;
        glide(onDial(optionAngle(0, 1, slice, int(shown.slices.size())), sliceRadius));
        QThread::msleep(300);
        snapshot("slice");
        xdotool({"mouseup", "1"});
        xdotool({"keyup", "alt"});
        // What is on screen afterwards is looked at without the dial over it.
        EXPECT_TRUE(waitUntil([&] { return !screen_->overlayHolding(dialCentre); }, 5)) << "the dial stayed open";
    }

    // The visible window of that title (a pattern), once it shows; empty when none does.
    QString waitForWindow(const QString& title, int seconds = 15)
    {
        QString window;
        waitUntil(
            [&] {
                window = xdotool({"search", "--onlyvisible", "--name", title}).section('\n', 0, 0);
                return !window.isEmpty();
            },
            seconds);
        return window;
    }

    QRect geometryOf(const QString& window)
    {
        int x = 0, y = 0, width = 0, height = 0;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
            if (line.startsWith("X=")) x = line.mid(2).toInt();
            if (line.startsWith("Y=")) y = line.mid(2).toInt();
            if (line.startsWith("WIDTH=")) width = line.mid(6).toInt();
            if (line.startsWith("HEIGHT=")) height = line.mid(7).toInt();
        }
        return {x, y, width, height};
    }

    // Pixels of strong colour in an area of the screen: pictures, not the grey of controls.
    int colourfulPixels(const QRect& area)
    {
        const QImage shot = screen_->grab();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2)
                if (shot.rect().contains(x, y) && QColor(shot.pixel(x, y)).hsvSaturation() > 120) ++count;
        return count;
    }

    void pressQuickKeys() { xdotool({"keydown", "alt", "keydown", "super"}); }
    void releaseQuickKeys() { xdotool({"keyup", "super", "keyup", "alt"}); }

private:
    std::unique_ptr<XServer> server_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<Screen> screen_;
    QTemporaryDir home_;
    QProcessEnvironment env_;
    QString shots_;
    int step_ = 0;
    QPoint pointer_;
    QPoint sourceAt_;
    QProcess* app_ = nullptr;
    bool quitChecked_ = false;
    QByteArray said_;
    Programs programs_; // last: its programs end before the server and the home go
};

} // namespace kestrove::testing::gesture
