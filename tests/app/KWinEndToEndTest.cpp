// The app itself under a headless KWin, as a KDE Plasma user runs it: it puts its dial keys'
// script into KWin, a GTK program drags a real picture, the file chord is pressed while the
// button is held, the dial opens where the pointer is once the drag moves over the overlay, and
// the drop on the Convert slice leaves the converted picture; afterwards nothing of the app is
// left over the screen.

#include "app/WaylandDial.h"
#include "core/Chords.h"
#include "core/Prefs.h"
#include "platform/wayland/DialTriggerService.h"
#include "platform/wayland/KWinScript.h"

#include "support/AppHome.h"
#include "support/DialAim.h"
#include "support/KWinServer.h"
#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kestrove;
using kestrove::testing::kwinHasOurScript;
using kestrove::testing::KWinServer;
using kestrove::testing::PrivateBus;

namespace {

constexpr int kLeftButton = 272;

// The evdev codes of a chord's keys, modifiers first.
QList<int> evdevKeys(const Chord& chord)
{
    QList<int> keys;
    if (chord.flags & 0x40000) keys << 29;   // left Ctrl
    if (chord.flags & 0x80000) keys << 56;   // left Alt
    if (chord.flags & 0x20000) keys << 42;   // left Shift
    if (chord.flags & 0x100000) keys << 125; // left Meta
    // The letters in the order of their rows' codes.
    static const QString rows[] = {QStringLiteral("QWERTYUIOP"), QStringLiteral("ASDFGHJKL"),
                                   QStringLiteral("ZXCVBNM")};
    static const int firsts[] = {16, 30, 44};
    for (int row = 0; row < 3; ++row)
        if (const qsizetype at = rows[row].indexOf(chord.key); at >= 0) keys << firsts[row] + int(at);
    return keys;
}

// A GTK program over the whole output that drags the files it is given.
class GtkSource {
public:
    GtkSource(const KWinServer& kwin, const QString& file)
    {
        QProcessEnvironment env = kwin.environment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), kwin.socketName());
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's own Python: python3-gi is installed for it.
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/helpers/gtk_drag_source.py"),
                        QUrl::fromLocalFile(file).toString()});
    }
    ~GtkSource()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }

    // How often the source has said `line` so far.
    int said(const char* line)
    {
        said_ += process_.readAllStandardOutput();
        return int(said_.split('\n').count(QByteArray(line)));
    }
    // Waits until it has said `line` `times` times in all.
    bool saysBy(const char* line, int ms, int times = 1)
    {
        return QTest::qWaitFor([&] { return said(line) >= times; }, ms);
    }
    std::string all() const { return said_.toStdString(); }

private:
    QProcess process_;
    QByteArray said_;
};

} // namespace

TEST(KestroveOnKWin, TheChordDuringADragOpensTheDialAtThePointerAndTheDropLeavesThePicture)
{
    PrivateBus bus;
    REQUIRE_RUNNING(bus);
    KWinServer kwin(bus);
    REQUIRE_RUNNING(kwin);
    REQUIRE_NO_REASON(kwin.startInput());
    QDBusConnection ours = bus.connect();

    QTemporaryDir home;
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    QImage photo(320, 200, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    QPainter(&photo).fillRect(40, 40, 120, 80, QColor(230, 180, 40));
    ASSERT_TRUE(photo.save(pictures + "/photo.png"));

    // A KDE Plasma session on this KWin, the app's windows off screen.
    QProcessEnvironment env = kestrove::testing::appEnvironment(home, QString());
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), kwin.runtimeFolder());
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), kwin.socketName());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(KESTROVE_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (ours.interface()->isServiceRegistered(QString::fromLatin1(platform::kTriggerBusName)).value() &&
                    kwinHasOurScript(ours)) ||
                   app.state() != QProcess::Running;
        },
        30000));
    ASSERT_EQ(app.state(), QProcess::Running);

    GtkSource source(kwin, pictures + "/photo.png");
    ASSERT_TRUE(source.saysBy("mapped", 15000)) << "the GTK drag source did not start";
    QTest::qWait(300);
    const QPoint start(400, 300);
    ASSERT_TRUE(kwin.send("move 400 300"));
    ASSERT_TRUE(kwin.send("press " + QByteArray::number(kLeftButton)));
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(
            kwin.send("move " + QByteArray::number(start.x() + 3 * i) + ' ' + QByteArray::number(start.y() + 2 * i)));
        QTest::qWait(15);
    }
    ASSERT_TRUE(source.saysBy("drag-begin", 5000)) << source.all();

    // The file chord of the settings as they come, the button still held.
    const QList<int> chord = evdevKeys(fileDialChord(Prefs{}.fileKey));
    ASSERT_GE(chord.size(), 2);
    const auto pressChord = [&] {
        for (int key : chord) ASSERT_TRUE(kwin.send("down " + QByteArray::number(key)));
        for (auto key = chord.rbegin(); key != chord.rend(); ++key)
            ASSERT_TRUE(kwin.send("up " + QByteArray::number(*key)));
    };
    // KWin hands the drag to the overlay at the next motion: the pointer wavers by a pixel
    // until the app asks the source for its list. The dial opens where the drag entered. The
    // chord is pressed once more if nothing came of it, for a script KWin had loaded but not
    // yet started.
    QPoint at(430, 320);
    bool entered = false;
    for (int press = 0; press < 2 && !entered; ++press) {
        ASSERT_NO_FATAL_FAILURE(pressChord());
        entered = QTest::qWaitFor(
            [&] {
                at = at.x() == 430 ? QPoint(431, 320) : QPoint(430, 320);
                (void)kwin.send("move " + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()));
                return source.said("data-asked") > 0;
            },
            5000);
    }
    ASSERT_TRUE(entered) << "the app never read the drag: " << source.all() << kwin.output().toStdString();
    QTest::qWait(300);

    const std::optional<QPoint> convert = kestrove::testing::sliceOffset(QStringLiteral("Convert"));
    ASSERT_TRUE(convert);
    const QPoint aim = at + *convert;
    for (int i = 1; i <= 12; ++i) {
        const QPoint step = at + (aim - at) * i / 12;
        ASSERT_TRUE(kwin.send("move " + QByteArray::number(step.x()) + ' ' + QByteArray::number(step.y())));
        QTest::qWait(15);
    }
    QTest::qWait(100);
    ASSERT_TRUE(kwin.send("release " + QByteArray::number(kLeftButton)));

    const QString result = pictures + "/photo.jpg";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(result); }, 15000))
        << "no converted picture: " << source.all();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QImageReader(result).format() == "jpeg"; }, 5000));
    EXPECT_TRUE(QFile::exists(pictures + "/photo.png")) << "the original stays";
    EXPECT_TRUE(source.saysBy("drag-end", 5000));
    EXPECT_EQ(source.said("asked-to-delete"), 0) << "a copy, never a move";

    // Nothing over the screen: the source under the pointer takes a new press and drag.
    QTest::qWait(WaylandDial::fadeOutMs + 300);
    ASSERT_TRUE(kwin.send("move 600 500"));
    ASSERT_TRUE(kwin.send("press " + QByteArray::number(kLeftButton)));
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(kwin.send("move " + QByteArray::number(600 + 3 * i) + ' ' + QByteArray::number(500 + 2 * i)));
        QTest::qWait(15);
    }
    EXPECT_TRUE(source.saysBy("drag-begin", 5000, 2)) << "the source no longer gets the pointer: " << source.all();
    ASSERT_TRUE(kwin.send("release " + QByteArray::number(kLeftButton)));

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "the app ran to the end";
    EXPECT_EQ(app.exitCode(), 0);
}
