// The gesture from end to end, on a private X server with a window manager: a helper program
// drags a real picture, Alt goes down, the dial opens under the pointer, the drop on the Convert
// slice's PNG chip leaves the converted picture beside the original and a card on screen; then
// the quick keys held alone open the quick dial and letting them go chooses its slice. Every
// step leaves a screenshot in the build folder ("gesture-e2e").

#include "app/DialGeometry.h"
#include "core/FileDials.h"
#include "core/Prefs.h"

#include "support/XvfbServer.h"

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
#include <cstdlib>
#include <list>
#include <memory>

using namespace kestrove;
using kestrove::testing::waitUntil;
using kestrove::testing::XvfbServer;

namespace {

constexpr int screenWidth = 1280, screenHeight = 800;
const QPoint dialCentre(640, 400);

// The programs of one run, ended (and waited for) in reverse order of their start.
class Programs {
public:
    ~Programs()
    {
        for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
            QProcess& p = **it;
            if (p.state() == QProcess::NotRunning)
                continue;
            p.terminate();
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    }
    QProcess& start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(program, arguments);
        p->waitForStarted(10000);
        list_.push_back(std::move(p));
        return *list_.back();
    }

private:
    std::list<std::unique_ptr<QProcess>> list_;
};

// A look at the X server from the test: windows, pointer, pictures of the screen.
class Screen {
public:
    explicit Screen(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Screen() { xcb_disconnect(c_); }
    bool ok() const { return xcb_connection_has_error(c_) == 0; }

    bool windowManagerRuns()
    {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        if (!atom)
            return false;
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool runs = p && xcb_get_property_value_length(p) == 4;
        std::free(p);
        std::free(atom);
        return runs;
    }

    // The mapped override-redirect windows straight under the root: the app's floating windows
    // (dial and card); the window manager frames everything else.
    QList<QRect> overlays()
    {
        QList<QRect> found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, children[i]), nullptr);
            if (a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width > 20)
                found << QRect(g->x, g->y, g->width, g->height);
            std::free(a);
            std::free(g);
        }
        std::free(tree);
        return found;
    }
    std::optional<QRect> overlayHolding(QPoint point)
    {
        for (const QRect& r : overlays())
            if (r.contains(point))
                return r;
        return std::nullopt;
    }
    // A window of the size of the result card at the bottom right of the screen.
    std::optional<QRect> card()
    {
        for (const QRect& r : overlays())
            if (r.right() > screenWidth - 200 && r.bottom() > screenHeight - 200 && r.width() < 600)
                return r;
        return std::nullopt;
    }

    QImage grab()
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, screenWidth, screenHeight, ~0u), nullptr);
        if (!reply)
            return {};
        const QImage view(xcb_get_image_data(reply), screenWidth, screenHeight, screenWidth * 4, QImage::Format_RGB32);
        QImage copy = view.copy();
        std::free(reply);
        return copy;
    }
    // How many pixels of `area` are not the black of the bare root window.
    int drawnPixels(const QRect& area)
    {
        const QImage shot = grab();
        int drawn = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2)
                if (shot.rect().contains(x, y) && (shot.pixel(x, y) & 0xffffff) != 0)
                    ++drawn;
        return drawn;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// The point on screen of `angle` (0 up, clockwise) at `radius` from the dial's centre.
QPoint onDial(double angle, double radius)
{
    return dialCentre + QPoint(int(std::lround(std::sin(angle) * radius)), int(std::lround(-std::cos(angle) * radius)));
}

int sliceNamed(const Dial& dial, const QString& title)
{
    for (int i = 0; i < dial.slices.size(); ++i)
        if (dial.slices[i].title == title)
            return i;
    return -1;
}

} // namespace

TEST(GestureEndToEnd, DragAltDropOnAChipAndTheQuickKeys)
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    XvfbServer server(QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight));
    if (server.display().isEmpty())
        GTEST_SKIP() << "Xvfb did not start";

    const QString shots = QStringLiteral(KESTROVE_BINARY_DIR "/gesture-e2e");
    QDir(shots).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(shots));
    Screen screen(server.display());
    ASSERT_TRUE(screen.ok());
    int step = 0;
    const auto snapshot = [&](const char* name) {
        screen.grab().save(QStringLiteral("%1/%2-%3.png").arg(shots).arg(++step).arg(QString::fromLatin1(name)));
    };

    // A home of the run's own, and a session bus of its own.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(server.display()));
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
    QDir().mkpath(home.filePath("runtime"));
    QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LANGUAGE", "en");
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("WAYLAND_DISPLAY");

    Programs programs;
    QProcess& bus = programs.start("dbus-daemon", {"--session", "--nofork", "--nosyslog", "--print-address=1"}, env);
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.readLine().trimmed()));
    programs.start("openbox", {"--sm-disable"}, env);
    ASSERT_TRUE(waitUntil([&] { return screen.windowManagerRuns(); }, 10)) << "openbox did not start";
    const auto xdotool = [&](const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xdotool", arguments);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    // Moves the pointer there in small steps, as a hand does, so that the drag follows.
    QPoint pointer;
    const auto glide = [&](QPoint to) {
        const int steps = 12;
        const QPoint from = pointer;
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * i / steps;
            xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
            QThread::msleep(15);
        }
        pointer = to;
    };

    // The picture to convert, beside which the result must land.
    const QString pictures = home.filePath("Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString photo = pictures + "/photo.jpg";
    {
        QImage picture(320, 200, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, 320, 200);
        g.setColorAt(0, QColor(250, 120, 60));
        g.setColorAt(1, QColor(40, 80, 200));
        p.fillRect(picture.rect(), g);
        p.end();
        ASSERT_TRUE(picture.save(photo, "JPEG"));
    }

    QProcess& app = programs.start(QStringLiteral(KESTROVE_BINARY), {}, env);
    ASSERT_EQ(app.state(), QProcess::Running);
    QProcess& source = programs.start(QStringLiteral(KESTROVE_DRAG_SOURCE), {photo}, env);
    QString sourceWindow;
    waitUntil([&] {
        sourceWindow = xdotool({"search", "--onlyvisible", "--name", "kestrove-drag-source"}).section('\n', 0, 0);
        return !sourceWindow.isEmpty();
    }, 20);
    ASSERT_FALSE(sourceWindow.isEmpty()) << "the drag source's window did not show: "
                                         << source.readAllStandardError().toStdString();
    // The app has had its start-up once the tray icon asked for the status notifier or a second
    // passes; nothing of it is on screen before a gesture.
    QThread::sleep(2);
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    snapshot("before");

    // Press on the source and drag towards the middle of the screen.
    const QStringList geometry = xdotool({"getwindowgeometry", "--shell", sourceWindow}).split('\n');
    int sx = 0, sy = 0;
    for (const QString& line : geometry) {
        if (line.startsWith("X=")) sx = line.mid(2).toInt();
        if (line.startsWith("Y=")) sy = line.mid(2).toInt();
    }
    pointer = QPoint(sx + 100, sy + 75);
    xdotool({"mousemove", QString::number(pointer.x()), QString::number(pointer.y())});
    xdotool({"mousedown", "1"});
    ASSERT_TRUE(source.waitForReadyRead(5000));
    EXPECT_EQ(source.readLine().trimmed(), "dragging");
    glide(dialCentre);
    QThread::msleep(200);

    // Alt during the drag: the dial for one picture opens under the pointer.
    xdotool({"keydown", "alt"});
    std::optional<QRect> dial;
    EXPECT_TRUE(waitUntil([&] { return (dial = screen.overlayHolding(dialCentre)).has_value(); }, 5))
        << "no dial under the pointer";
    QThread::msleep(400); // the appear animation
    snapshot("file-dial");
    ASSERT_TRUE(dial);
    EXPECT_LE((dial->center() - dialCentre).manhattanLength(), 2) << "the dial is not centred on the pointer";
    EXPECT_GT(screen.drawnPixels(*dial), 2000) << "the dial is not drawn";

    // The Convert slice first, then out to its PNG chip, and let go there.
    const Dial shown = arranged(makeFileDial(FileKind::image, 1), Prefs{});
    const int convert = sliceNamed(shown, "Convert");
    ASSERT_GE(convert, 0);
    int png = -1;
    for (int j = 0; j < shown.slices[convert].options.size(); ++j)
        if (shown.slices[convert].options[j].title == "PNG")
            png = j;
    ASSERT_GE(png, 0);
    const int n = int(shown.slices.size()), k = int(shown.slices[convert].options.size());
    glide(onDial(optionAngle(0, 1, convert, n), (dialGeometry::innerRadius + dialGeometry::ringRadius) / 2));
    QThread::msleep(150);
    glide(onDial(optionAngle(png, k, convert, n), dialGeometry::orbitRadius));
    QThread::msleep(300);
    snapshot("png-chip");
    xdotool({"mouseup", "1"});
    xdotool({"keyup", "alt"});
    ASSERT_TRUE(waitUntil([&] { return source.canReadLine() || source.waitForReadyRead(50); }, 5));
    EXPECT_EQ(source.readLine().trimmed(), "dropped 1") << "the drop was not taken as a copy";

    // The converted picture lands beside the original, and the card says so.
    const QString result = pictures + "/photo.png";
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(result).size() > 0; }, 30)) << "no converted picture";
    std::optional<QRect> card;
    EXPECT_TRUE(waitUntil([&] { return (card = screen.card()).has_value(); }, 10)) << "no card on screen";
    QThread::msleep(300);
    snapshot("card");
    QImageReader reader(result);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), QSize(320, 200));
    EXPECT_TRUE(QFileInfo::exists(photo)) << "the original was touched";
    EXPECT_FALSE(screen.overlayHolding(dialCentre)) << "the dial stayed open after the drop";

    // The quick keys held alone open the quick dial; once the card of the drop has gone, so
    // that the next card is the quick dial's own.
    EXPECT_TRUE(waitUntil([&] { return !screen.card(); }, 20)) << "the card never hid";
    glide(dialCentre);
    QThread::msleep(100);
    xdotool({"keydown", "alt", "keydown", "super"});
    EXPECT_TRUE(waitUntil([&] { return (dial = screen.overlayHolding(dialCentre)).has_value(); }, 5))
        << "no quick dial under the pointer";
    QThread::msleep(400);
    snapshot("quick-dial");
    const Dial quick = arranged(makeQuickDial(false, false), Prefs{});
    const int focus = sliceNamed(quick, "Focus");
    ASSERT_GE(focus, 0);
    glide(onDial(optionAngle(0, 1, focus, int(quick.slices.size())),
                 (dialGeometry::innerRadius + dialGeometry::ringRadius) / 2));
    QThread::msleep(250);
    snapshot("quick-slice");
    // Letting go chooses the slice under the pointer: the dial goes, the slice's card comes.
    xdotool({"keyup", "super", "keyup", "alt"});
    EXPECT_TRUE(waitUntil([&] { return (card = screen.card()).has_value(); }, 5)) << "letting go chose nothing";
    EXPECT_TRUE(waitUntil([&] { return !screen.overlayHolding(dialCentre); }, 3)) << "the quick dial stayed open";
    QThread::msleep(300);
    snapshot("quick-chosen");

    EXPECT_EQ(app.state(), QProcess::Running) << "the app ended during the test";
    // It quits as on a log-out, giving back what it holds of the keyboard.
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000)) << "the app did not quit on SIGTERM";
    if (HasFailure())
        std::fprintf(stderr, "The app said:\n%s\n", app.readAllStandardError().constData());
}
