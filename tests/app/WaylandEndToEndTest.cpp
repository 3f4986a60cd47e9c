// The dial over native Wayland drags, from end to end on a headless sway run as an
// unprivileged user: a GTK program drags a real picture, the trigger fires, the overlay maps,
// the dial opens where the drag is, and the drop on the Convert slice leaves the converted
// picture; the trigger with no drag opens the quick dial; a drag that ends before the overlay
// maps leaves nothing over the screen, nor does Escape; a source that
// only lets its file be moved is refused; on an output at scale 2 the dial is drawn at that scale.
// The pictures of the dial go to the build folder's screenshots/. Last, the app itself under
// sway with the binding lines it shows: the chord during a drag opens the dial.

#include "app/AppDelegate.h"
#include "app/WaylandDial.h"
#include "card/ResultCard.h"
#include "core/Chords.h"
#include "dial/DialGeometry.h"
#include "platform/wayland/DialTrigger.h"
#include "platform/wayland/Session.h"
#include "settings/WaylandKeys.h"

#include "support/DialAim.h"
#include "support/ScreenCopy.h"
#include "support/SwayServer.h"
#include "support/VirtualPointer.h"
#include "support/Welcomed.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace kestrove;
using kestrove::platform::DialTrigger;
using kestrove::testing::SwayServer;
using kestrove::testing::VirtualPointer;

namespace {

// HEADLESS-1 at 1280×800 and, right of it, HEADLESS-2 with the same pixels at scale 2: 640×400
// logical pixels. The whole layout, for the pointer's absolute moves.
const QSize layout(1920, 800);

class WaylandEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sway_ = new SwayServer(2, {QStringLiteral("output HEADLESS-1 resolution 1280x800 position 0 0"),
                                   QStringLiteral("output HEADLESS-2 resolution 1280x800 position 1280 0 scale 2")});
    }
    static void TearDownTestSuite()
    {
        delete sway_;
        sway_ = nullptr;
    }

    void SetUp() override
    {
        REQUIRE_RUNNING(*sway_);
        // This process's own folders, and sway as its Wayland compositor.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = home_.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(name, path.toUtf8());
        }
        kestrove::testing::markWelcomed(home_.filePath(QStringLiteral("XDG_CONFIG_HOME")));
        qputenv("WAYLAND_DISPLAY", sway_->socket().toUtf8());
        qputenv("LANGUAGE", "en");
        // The trigger is called here directly; the app's bus service finds no bus to take a
        // name on, never the user's own.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.filePath(QStringLiteral("no-bus")).toUtf8());

        pointer_ = std::make_unique<VirtualPointer>(sway_->socket(), layout);
        ASSERT_TRUE(pointer_->ready()) << "no virtual pointer on sway";

        ASSERT_TRUE(QDir().mkpath(pictures()));
        QImage photo(320, 200, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 200));
        QPainter(&photo).fillRect(40, 40, 120, 80, QColor(230, 180, 40));
        ASSERT_TRUE(photo.save(pictures() + "/photo.png"));

        app_ = std::make_unique<AppDelegate>();
        app_->start();
        ASSERT_NE(app_->waylandDial(), nullptr) << "a Wayland session has the Wayland dial";
    }

    void TearDown() override
    {
        app_.reset();
        if (source_.state() != QProcess::NotRunning) {
            source_.terminate();
            if (!source_.waitForFinished(3000)) source_.kill();
            source_.waitForFinished(3000);
        }
        pointer_.reset();
    }

    QString pictures() const { return home_.filePath(QStringLiteral("HOME/Pictures")); }
    WaylandDial& dial() { return *app_->waylandDial(); }

    // Starts the GTK drag source over HEADLESS-1 with `files` as file URLs.
    void startSource(const QStringList& files, bool moveOnly = false)
    {
        QStringList arguments{QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/helpers/gtk_drag_source.py")};
        if (moveOnly) arguments << QStringLiteral("--move-only");
        for (const QString& file : files) arguments << QUrl::fromLocalFile(file).toString();
        QProcessEnvironment env = sway_->clientEnvironment();
        env.insert(QStringLiteral("HOME"), home_.filePath(QStringLiteral("HOME")));
        source_.setProcessEnvironment(env);
        source_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's own Python: python3-gi is installed for it, not for another one on the PATH.
        source_.start(QStringLiteral("/usr/bin/python3"), arguments);
        ASSERT_TRUE(saidBy("mapped", 15000)) << "the GTK drag source did not start: " << said_.toStdString();
    }

    // Whether the source has said `line` within `ms`, the event loop running meanwhile.
    bool saidBy(const char* line, int ms = 5000)
    {
        return QTest::qWaitFor(
            [&] {
                said_ += source_.readAllStandardOutput();
                return said_.split('\n').contains(QByteArray(line)) || (said_.contains(QByteArray(line) + ' '));
            },
            ms);
    }

    // Presses over the source at `at` and moves on until its drag has begun.
    void startDrag(QPoint at)
    {
        pointer_->moveTo(at, 100);
        pointer_->press(100);
        pointer_->glide(at + QPoint(30, 20), 10);
        ASSERT_TRUE(saidBy("drag-begin")) << said_.toStdString();
    }

    bool reaches(WaylandDial::State state, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return dial().state() == state; }, ms);
    }

    // The overlay point over slice `slice`, halfway out along its ring.
    QPoint overSlice(int slice)
    {
        const DialModel& model = dial().model();
        const int n = int(model.dial().slices.size());
        const double size = dial().frame().width() / dial().frame().devicePixelRatio() / dialGeometry::panelSide;
        const double angle = 2 * M_PI * slice / n;
        const double r = (dialGeometry::innerRadius + dialGeometry::ringRadius) / 2 * size;
        const double half = dialGeometry::panelSide * size / 2;
        const QPointF centre = QPointF(dial().frameOrigin()) + QPointF(half, half);
        return (centre + QPointF(r * std::sin(angle), -r * std::cos(angle))).toPoint();
    }

    int sliceTitled(const QString& title)
    {
        const Dial& shown = dial().model().dial();
        for (int i = 0; i < shown.slices.size(); ++i)
            if (shown.slices[i].title == title) return i;
        return -1;
    }

    void shoot(const QString& name)
    {
        QDir().mkpath(QStringLiteral(KESTROVE_BINARY_DIR "/screenshots"));
        ASSERT_FALSE(dial().frame().isNull());
        ASSERT_TRUE(dial().frame().save(QStringLiteral(KESTROVE_BINARY_DIR "/screenshots/") + name));
    }

    static SwayServer* sway_;
    QTemporaryDir home_;
    std::unique_ptr<VirtualPointer> pointer_;
    std::unique_ptr<AppDelegate> app_;
    QProcess source_;
    QByteArray said_;
};

SwayServer* WaylandEndToEnd::sway_ = nullptr;

TEST_F(WaylandEndToEnd, ADragOpensTheDialAtThePointerAndTheDropOnConvertLeavesThePicture)
{
    ASSERT_NO_FATAL_FAILURE(startSource({pictures() + "/photo.png"}));
    ASSERT_NO_FATAL_FAILURE(startDrag({400, 300}));
    dial().open({DialTrigger::Dial::files, std::nullopt});
    ASSERT_TRUE(reaches(WaylandDial::State::fileDial)) << "state " << int(dial().state());
    EXPECT_EQ(dial().openedAt(), pointer_->at()) << "the dial opens where the drag is";
    // Wait for the appearance to settle before the picture.
    QTest::qWait(600);
    shoot(QStringLiteral("wayland-file-dial.png"));
    // What sway shows: the dial over the source's window, centred on the pointer.
    const QImage screen = kestrove::testing::copyScreen(sway_->socket());
    ASSERT_FALSE(screen.isNull()) << "no picture of sway's output";
    screen.save(QStringLiteral(KESTROVE_BINARY_DIR "/screenshots/wayland-file-dial-on-sway.png"));
    // In the hub below its text, clear of the pointer at its centre.
    const QPoint hub = dial().openedAt() + QPoint(0, 36);
    const QImage drawn = dial().frame();
    const QPoint inFrame = (hub - dial().frameOrigin()) * int(drawn.devicePixelRatio());
    EXPECT_LT(std::abs(qGray(screen.pixel(hub)) - qGray(drawn.pixel(inFrame))), 24) << "the hub is where it was drawn";
    EXPECT_GT(std::abs(qGray(screen.pixel(hub)) - qGray(screen.pixel(40, 700))), 60)
        << "and stands out from the window";

    const int convert = sliceTitled(QStringLiteral("Convert"));
    ASSERT_GE(convert, 0);
    const Dial& shown = dial().model().dial();
    pointer_->glide(overSlice(convert));
    ASSERT_EQ(dial().chosenAction(), shown.slices[convert].action);
    pointer_->release(100);

    const QString result = pictures() + "/photo.jpg";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(result); }, 15000)) << "no converted picture";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QImageReader(result).format() == "jpeg"; }, 5000));
    EXPECT_TRUE(QFile::exists(pictures() + "/photo.png")) << "the original stays";
    EXPECT_TRUE(reaches(WaylandDial::State::idle, 2000)) << "the overlay goes after the drop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return app_->card().isShown(); }, 5000)) << "the job's card shows";
    EXPECT_TRUE(saidBy("drag-end"));
    EXPECT_FALSE(said_.contains("asked-to-delete")) << "a copy, never a move";
}

TEST_F(WaylandEndToEnd, ATriggerWithNoDragOpensTheQuickDialAndAClickOffItClosesIt)
{
    pointer_->moveTo({700, 450}, 100);
    dial().open({DialTrigger::Dial::files, std::nullopt});
    ASSERT_TRUE(reaches(WaylandDial::State::clickDial)) << "state " << int(dial().state());
    EXPECT_EQ(dial().shownDial().key, QStringLiteral("quick"));
    EXPECT_EQ(dial().openedAt(), QPoint(700, 450));
    QTest::qWait(600);
    shoot(QStringLiteral("wayland-quick-dial.png"));

    pointer_->moveTo({40, 40});
    pointer_->press();
    pointer_->release();
    EXPECT_TRUE(reaches(WaylandDial::State::idle, 2000));

    // It has the keyboard: Escape closes it too.
    dial().open({DialTrigger::Dial::tools, std::nullopt});
    pointer_->moveTo({600, 400});
    ASSERT_TRUE(reaches(WaylandDial::State::clickDial));
    QTest::qWait(100);
    // The seat has no keyboard but wtype's, and a client hears of it only after that
    // one's first key: one wtype keeps a keyboard there while another presses Escape.
    QProcess keyboard;
    keyboard.setProcessEnvironment(sway_->clientEnvironment());
    keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("Shift_L"), QStringLiteral("-s"),
                                             QStringLiteral("3000"), QStringLiteral("-k"), QStringLiteral("Shift_L")});
    QTest::qWait(500);
    ASSERT_TRUE(sway_->type({QStringLiteral("-k"), QStringLiteral("Escape")}));
    EXPECT_TRUE(reaches(WaylandDial::State::idle, 2000));
    keyboard.kill();
    keyboard.waitForFinished(3000);
}

TEST_F(WaylandEndToEnd, ASourceThatOffersOnlyAMoveIsRefusedAndKeepsItsFile)
{
    // A drop taken as a move would have the source delete the user's file afterwards.
    ASSERT_NO_FATAL_FAILURE(startSource({pictures() + "/photo.png"}, true));
    ASSERT_NO_FATAL_FAILURE(startDrag({400, 300}));
    dial().open({DialTrigger::Dial::files, std::nullopt});
    ASSERT_TRUE(reaches(WaylandDial::State::fileDial));
    const int convert = sliceTitled(QStringLiteral("Convert"));
    ASSERT_GE(convert, 0);
    pointer_->glide(overSlice(convert));
    pointer_->release(100);
    EXPECT_TRUE(reaches(WaylandDial::State::idle, 2000));
    EXPECT_TRUE(saidBy("drag-end"));
    QTest::qWait(500);
    EXPECT_FALSE(said_.contains("asked-to-delete"));
    EXPECT_TRUE(QFile::exists(pictures() + "/photo.png"));
    EXPECT_FALSE(QFile::exists(pictures() + "/photo.jpg"));
}

TEST_F(WaylandEndToEnd, ADragEndingBeforeTheOverlayMapsLeavesNothingOverTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(startSource({pictures() + "/photo.png"}));
    ASSERT_NO_FATAL_FAILURE(startDrag({400, 300}));
    dial().open({DialTrigger::Dial::files, std::nullopt});
    // Let go before the app has heard back from sway: the overlay maps after the drag.
    pointer_->release(0);
    ASSERT_TRUE(saidBy("drag-end")) << said_.toStdString();
    bool fileDial = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            fileDial = fileDial || dial().state() == WaylandDial::State::fileDial;
            return dial().state() != WaylandDial::State::waiting;
        },
        WaylandDial::waitForEntryMs + 1000))
        << "the overlay does not wait for ever";
    EXPECT_FALSE(fileDial);
    // Whatever came instead (the quick dial for the pointer, or nothing), a click ends it.
    if (dial().state() == WaylandDial::State::clickDial) {
        pointer_->moveTo({40, 40});
        pointer_->press();
        pointer_->release();
    }
    EXPECT_TRUE(reaches(WaylandDial::State::idle, 2000));
    EXPECT_FALSE(QFile::exists(pictures() + "/photo.jpg"));
}

TEST_F(WaylandEndToEnd, OnAnOutputAtScaleTwoTheDialIsDrawnAtThatScale)
{
    // HEADLESS-2's logical pixels start at x 1280.
    pointer_->moveTo({1500, 200}, 100);
    dial().open({DialTrigger::Dial::tools, QPoint(1500, 200)});
    ASSERT_TRUE(reaches(WaylandDial::State::clickDial)) << "state " << int(dial().state());
    EXPECT_EQ(dial().openedAt(), QPoint(220, 200));
    QTest::qWait(600);
    EXPECT_EQ(dial().frame().devicePixelRatio(), 2);
    EXPECT_EQ(dial().frame().width(), 2 * int(dialGeometry::panelSide));
    shoot(QStringLiteral("wayland-quick-dial-scale-2.png"));
    pointer_->moveTo({1300, 20});
    pointer_->press();
    pointer_->release();
    EXPECT_TRUE(reaches(WaylandDial::State::idle, 2000));
}

} // namespace

namespace {

// The keys of a chord as wtype presses them.
QStringList wtypeChord(const Chord& chord)
{
    QStringList modifiers;
    if (chord.flags & 0x40000) modifiers << QStringLiteral("ctrl");
    if (chord.flags & 0x80000) modifiers << QStringLiteral("alt");
    if (chord.flags & 0x20000) modifiers << QStringLiteral("shift");
    if (chord.flags & 0x100000) modifiers << QStringLiteral("logo");
    QStringList arguments;
    for (const QString& m : modifiers) arguments << QStringLiteral("-M") << m;
    arguments << QString(chord.key.toLower());
    for (const QString& m : modifiers) arguments << QStringLiteral("-m") << m;
    return arguments;
}

// Runs `program` as sway's user, with `env`; whether it ended well within 10 s.
bool runAsSwayUser(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    SwayServer::runAsUser(p);
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The app itself as the user runs it, under sway with the binding lines the Keys pane shows:
// the chord pressed during a GTK program's drag opens the dial, the drop converts the picture.
// The app, sway and its bus run as sway's (unprivileged) user, as they would in a session.
TEST(WaylandThroughTheBinding, TheChordDuringADragOpensTheDialAndTheDropLeavesThePicture)
{
    REQUIRE_PROGRAM("wtype");
    REQUIRE_PROGRAM("dbus-send");
    const std::optional<WaylandKeys> keys = waylandKeys(Prefs{}, platform::Session::sway);
    ASSERT_TRUE(keys);
    SwayServer sway(1, keys->bindingLines.split(u'\n', Qt::SkipEmptyParts), true);
    REQUIRE_RUNNING(sway);

    const QString home = sway.userFolder(QStringLiteral("app"));
    const QString pictures = home + "/Pictures";
    ASSERT_TRUE(QDir().mkpath(pictures));
    QImage photo(320, 200, QImage::Format_RGB32);
    photo.fill(QColor(200, 60, 40));
    ASSERT_TRUE(photo.save(pictures + "/photo.png"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, path] : {std::pair{"HOME", ""},
                                     {"XDG_CONFIG_HOME", "/.config"},
                                     {"XDG_DATA_HOME", "/.local/share"},
                                     {"XDG_CACHE_HOME", "/.cache"},
                                     {"XDG_RUNTIME_DIR", "/runtime"}}) {
        QDir().mkpath(home + path);
        env.insert(QString::fromLatin1(name), home + path);
    }
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    kestrove::testing::markWelcomed(home + "/.config");
    ASSERT_TRUE(SwayServer::giveToUser(home));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), sway.socket());
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sway.busAddress());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    env.remove(QStringLiteral("DISPLAY"));

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    SwayServer::runAsUser(app);
    app.start(QStringLiteral(KESTROVE_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    const QStringList nameHasOwner{QStringLiteral("--session"),
                                   QStringLiteral("--print-reply"),
                                   QStringLiteral("--dest=org.freedesktop.DBus"),
                                   QStringLiteral("/org/freedesktop/DBus"),
                                   QStringLiteral("org.freedesktop.DBus.GetNameOwner"),
                                   QStringLiteral("string:org.kestrove.Kestrove")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return runAsSwayUser(QStringLiteral("dbus-send"), nameHasOwner, env); }, 20000))
        << "the app's trigger service never came on the bus";

    VirtualPointer pointer(sway.socket(), {1280, 800});
    ASSERT_TRUE(pointer.ready());
    QProcess source;
    QProcessEnvironment sourceEnv = sway.clientEnvironment();
    source.setProcessEnvironment(sourceEnv);
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    source.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/helpers/gtk_drag_source.py"),
                  QUrl::fromLocalFile(pictures + "/photo.png").toString()});
    QByteArray said;
    const auto saidBy = [&](const char* line, int ms) {
        return QTest::qWaitFor(
            [&] {
                said += source.readAllStandardOutput();
                return said.contains(line);
            },
            ms);
    };
    ASSERT_TRUE(saidBy("mapped", 15000));
    const QPoint start(400, 300), held(430, 320);
    pointer.moveTo(start, 100);
    pointer.press(100);
    pointer.glide(held, 10);
    ASSERT_TRUE(saidBy("drag-begin", 5000)) << said.toStdString();

    QProcessEnvironment keysEnv = sway.clientEnvironment();
    QProcess press;
    press.setProcessEnvironment(keysEnv);
    press.start(QStringLiteral("wtype"), wtypeChord(keys->fileDial));
    ASSERT_TRUE(press.waitForFinished(5000) && press.exitCode() == 0) << "wtype failed";
    // The binding's call, the overlay, the drag's entry: the app asks the source for its list,
    // and the dial opens where the drag is, its slices as the file dial for a picture has them.
    ASSERT_TRUE(saidBy("data-asked", 10000)) << "the app never read the drag: " << said.toStdString();
    QTest::qWait(300);
    const std::optional<QPoint> convert = kestrove::testing::sliceOffset(QStringLiteral("Convert"));
    ASSERT_TRUE(convert);
    pointer.glide(held + *convert);
    pointer.release(100);

    const QString result = pictures + "/photo.jpg";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(result); }, 15000)) << "no converted picture";
    EXPECT_TRUE(QFile::exists(pictures + "/photo.png"));

    source.terminate();
    source.waitForFinished(3000);
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(5000));
}
