// The app's GNOME Shell extension in a real headless GNOME Shell, put there as the app puts it
// (from the app's resources) and enabled: it tells the app's bus service it is there, grabs the
// keys the service gives and follows their change, and a key pressed (during another program's
// drag too) asks the service to open the dial where the pointer is. The app's own window is
// placed centred on the pointer and kept above, another program's of the same class is not
// touched; with no app on the bus a key says so in a notification; disabled, it lets the keys go.

#include "platform/wayland/GnomeExtension.h"
#include "platform/wayland/DialTriggerService.h"

#include "support/GnomeShellServer.h"
#include "support/TestServers.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <optional>
#include <vector>

using namespace kestrove::platform;
using kestrove::testing::GnomeShellServer;
using kestrove::testing::GtkHelper;
using kestrove::testing::PrivateBus;

namespace {

// A GTK window with the app id of the app's dial window from a process of its own
// (tests/helpers/gtk_dial_window.py); with `serve`, that process also holds the app's bus name
// and shows the window when OpenAt comes, as the app does.
class GtkDialWindow {
public:
    GtkDialWindow(const GnomeShellServer& shell, bool serve)
    {
        process_.setProcessEnvironment(shell.environment());
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/helpers/gtk_dial_window.py")};
        if (serve)
            arguments << QStringLiteral("--serve") << QStringLiteral("<Alt>z") << QStringLiteral("<Alt><Super>x");
        // Debian's own Python: python3-gi is installed for it.
        process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    }
    ~GtkDialWindow()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }

    qint64 pid() const { return process_.processId(); }
    void send(const char* line) { process_.write(QByteArray(line) + '\n'); }
    // Waits for `line` on its output.
    bool said(const QByteArray& line, int ms = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                while (process_.canReadLine()) said_ << process_.readLine().trimmed();
                return said_.contains(line);
            },
            ms);
    }

private:
    QProcess process_;
    QByteArrayList said_;
};

} // namespace

class GnomeExtension : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_RUNNING(bus_);
        // As the app writes it, from its resources; the shell reads it when it starts.
        ASSERT_TRUE(staging_.isValid());
        ASSERT_EQ(installGnomeExtension(staging_.path(), GnomeExtensionForm::imports43), QString());
        shell_.emplace(bus_, QStringList{staging_.filePath(QString::fromLatin1(kGnomeExtensionUuid))});
        REQUIRE_RUNNING(*shell_);
        const QString version = shell_->eval(QStringLiteral("imports.misc.config.PACKAGE_VERSION")).value_or(QString());
        ASSERT_EQ(gnomeExtensionForm(version.mid(1, version.size() - 2)), GnomeExtensionForm::imports43)
            << version.toStdString();
        appBus_ = bus_.connect();
        ASSERT_TRUE(appBus_.isConnected());
        ASSERT_TRUE(QTest::qWaitFor([&] { return extensionState() == 1; }, 10000))
            << "the extension is not enabled: " << shell_->output().toStdString();
    }

    // The extension's state as the shell tells it (1: enabled, 2: disabled, 3: failed); -1 when
    // the shell doesn't know it.
    int extensionState() { return shell_->extensionState(QString::fromLatin1(kGnomeExtensionUuid)).value_or(-1); }

    // Starts the app's bus service with keys; true once the extension has said Ready(1).
    bool startService(DialTriggerService& service, const QString& files, const QString& tools)
    {
        QSignalSpy ready(&service, &DialTriggerService::scriptReady);
        service.setKeys(files, tools);
        if (!service.start(appBus_, uint(::getuid()))) return false;
        if (!QTest::qWaitFor([&] { return !ready.isEmpty(); }, 10000)) return false;
        return ready.constFirst().constFirst().toInt() == kGnomeExtensionVersion;
    }

    QPoint pointer() { return shell_->pointer().value_or(QPoint(-1, -1)); }

    // The result of `js` in the shell, read as JSON.
    QJsonValue evaluate(const QString& js)
    {
        const QString result = shell_->eval(js).value_or(QString());
        return QJsonDocument::fromJson(QStringLiteral("[%1]").arg(result).toUtf8()).array().at(0);
    }

    // The frame of the shell's window of process `pid`, and whether it is above; none when it
    // has no window.
    struct Frame {
        QRect rect;
        bool above = false;
    };
    std::optional<Frame> windowOf(qint64 pid)
    {
        const QJsonArray windows = evaluate(QStringLiteral("global.get_window_actors().map(a => a.meta_window)"
                                                           ".filter(w => w.get_pid() === %1).map(w => {"
                                                           " const r = w.get_frame_rect();"
                                                           " return [r.x, r.y, r.width, r.height, w.is_above()]; })")
                                                .arg(pid))
                                       .toArray();
        if (windows.isEmpty()) return std::nullopt;
        const QJsonArray w = windows.at(0).toArray();
        return Frame{QRect(w.at(0).toInt(), w.at(1).toInt(), w.at(2).toInt(), w.at(3).toInt()), w.at(4).toBool()};
    }

    // Presses and lets go of `keys`, the modifiers first.
    void chord(const QList<int>& keys)
    {
        for (int key : keys) shell_->key(key, true);
        for (auto it = keys.crbegin(); it != keys.crend(); ++it) shell_->key(*it, false);
    }

    PrivateBus bus_;
    QTemporaryDir staging_;
    std::optional<GnomeShellServer> shell_;
    QDBusConnection appBus_{QString()};
};

TEST_F(GnomeExtension, GrabsTheAppsKeysFollowsTheirChangeAndOpensAtThePointer)
{
    DialTriggerService service;
    std::vector<DialTrigger> seen;
    QObject::connect(&service, &DialTriggerService::triggered, [&](const DialTrigger& t) { seen.push_back(t); });
    // Not the keys the extension has by default: a key that works was asked of the service.
    ASSERT_TRUE(startService(service, QStringLiteral("<Alt>q"), QStringLiteral("<Alt><Super>x")));

    shell_->move(200, 150);
    const QPoint at = pointer();
    chord({KEY_LEFTALT, KEY_Q});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 5000));
    EXPECT_EQ(seen[0].dial, DialTrigger::Dial::files);
    EXPECT_EQ(seen[0].pointer, at);
    chord({KEY_LEFTALT, KEY_LEFTMETA, KEY_X});
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    EXPECT_EQ(seen[1].dial, DialTrigger::Dial::tools);

    // New keys: the new file key fires, the old one is let go, and the quick dial has none.
    seen.clear();
    service.setKeys(QStringLiteral("<Alt>w"), QString());
    QTest::qWait(500);
    chord({KEY_LEFTALT, KEY_Q});
    chord({KEY_LEFTALT, KEY_LEFTMETA, KEY_X});
    chord({KEY_LEFTALT, KEY_W});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 5000));
    QTest::qWait(300);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dial, DialTrigger::Dial::files);

    // Disabled, the extension lets its keys go: pressed, they reach nothing.
    seen.clear();
    ASSERT_TRUE(shell_->disableExtension(QString::fromLatin1(kGnomeExtensionUuid))) << extensionState();
    chord({KEY_LEFTALT, KEY_W});
    QTest::qWait(700);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(evaluate(QStringLiteral("1 + 1")).toVariant().toInt(), 2);
}

TEST_F(GnomeExtension, TheFileKeyFiresDuringAnotherProgramsDrag)
{
    DialTriggerService service;
    std::vector<DialTrigger> seen;
    QObject::connect(&service, &DialTriggerService::triggered, [&](const DialTrigger& t) { seen.push_back(t); });
    ASSERT_TRUE(startService(service, QStringLiteral("<Alt>z"), QString()));
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("sample.txt"));
    QFile sample(file);
    ASSERT_TRUE(sample.open(QIODevice::WriteOnly) && sample.write("sample\n") > 0);
    sample.close();

    GtkHelper source(*shell_, QStringLiteral("gtk_drag_source.py"), {QUrl::fromLocalFile(file).toString()});
    ASSERT_TRUE(source.saidBy("mapped"));
    // Over the whole output once the shell has made it so.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QJsonArray r =
                evaluate(QStringLiteral("global.get_window_actors().map(a => a.meta_window.get_frame_rect().width)"))
                    .toArray();
            return !r.isEmpty() && r.at(0).toInt() >= 1000;
        },
        5000));
    shell_->move(300, 300);
    QTest::qWait(200);
    ASSERT_TRUE(shell_->press());
    for (int i = 0; i < 6; ++i) {
        shell_->move(8, 4);
        QTest::qWait(50);
    }
    ASSERT_TRUE(source.saidBy("drag-begin"));
    const QPoint at = pointer();
    chord({KEY_LEFTALT, KEY_Z});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 5000));
    EXPECT_EQ(seen[0].dial, DialTrigger::Dial::files);
    EXPECT_EQ(seen[0].pointer, at);
    EXPECT_TRUE(shell_->release());
    EXPECT_TRUE(source.saidBy("drag-end"));
}

TEST_F(GnomeExtension, PlacesOnlyTheAppsOwnWindowCentredOnThePointerAndAbove)
{
    // The service in this process, a window of the app's class from another.
    {
        DialTriggerService service;
        int triggered = 0;
        QObject::connect(&service, &DialTriggerService::triggered, [&] { ++triggered; });
        ASSERT_TRUE(startService(service, QStringLiteral("<Alt>z"), QString()));
        GtkDialWindow stranger(*shell_, false);
        ASSERT_TRUE(stranger.said("started"));
        shell_->move(250, 200);
        chord({KEY_LEFTALT, KEY_Z});
        ASSERT_TRUE(QTest::qWaitFor([&] { return triggered == 1; }, 5000));
        stranger.send("show");
        ASSERT_TRUE(stranger.said("mapped"));
        QTest::qWait(500);
        const auto frame = windowOf(stranger.pid());
        ASSERT_TRUE(frame);
        EXPECT_FALSE(frame->above);
        EXPECT_NE(frame->rect.center(), pointer());
    }

    // The window of the process that holds the app's name, shown in answer to OpenAt.
    GtkDialWindow app(*shell_, true);
    ASSERT_TRUE(app.said("Ready 1"));
    shell_->move(230, 110);
    chord({KEY_LEFTALT, KEY_Z});
    ASSERT_TRUE(app.said("mapped"));
    std::optional<Frame> frame;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (frame = windowOf(app.pid())) && frame->above; }, 3000));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->above);
    EXPECT_EQ(frame->rect.size(), QSize(300, 300));
    // Centred to the pixel the halves allow.
    EXPECT_LE((frame->rect.topLeft() + QPoint(150, 150) - pointer()).manhattanLength(), 1)
        << frame->rect.x() << "," << frame->rect.y() << " pointer " << pointer().x() << "," << pointer().y();
    EXPECT_FALSE(shell_->screenshot(QStringLiteral("gnome-extension-places-the-dial")).isEmpty());
}

TEST_F(GnomeExtension, WithoutTheAppAKeySaysSoAndNothingBreaks)
{
    const QString notifications =
        QStringLiteral("imports.ui.main.messageTray.getSources().flatMap(s => s.notifications.map(n => n.title))");
    chord({KEY_LEFTALT, KEY_Z});
    QStringList titles;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            titles = evaluate(notifications).toVariant().toStringList();
            return titles.contains(QStringLiteral("Kestrove is not running"));
        },
        5000))
        << titles.join(u',').toStdString();

    // The app coming afterwards is served as ever.
    DialTriggerService service;
    int triggered = 0;
    QObject::connect(&service, &DialTriggerService::triggered, [&] { ++triggered; });
    ASSERT_TRUE(startService(service, QStringLiteral("<Alt>z"), QString()));
    chord({KEY_LEFTALT, KEY_Z});
    EXPECT_TRUE(QTest::qWaitFor([&] { return triggered == 1; }, 5000));

    // And gone again (the app quit): the key says so once more.
    service.stop();
    chord({KEY_LEFTALT, KEY_Z});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            titles = evaluate(notifications).toVariant().toStringList();
            return titles.count(QStringLiteral("Kestrove is not running")) == 2;
        },
        5000))
        << titles.join(u',').toStdString();
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(extensionState(), 1) << shell_->output().right(2000).toStdString();
}

TEST_F(GnomeExtension, TheAppReadsTheShellsWordOnItAndSeesARestart)
{
    const auto extensions = gnomeShellExtensions(appBus_);
    const auto status = [&] {
        std::optional<GnomeExtensionStatus> answer;
        extensions->status([&](const GnomeExtensionStatus& s) { answer = s; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        return answer.value_or(GnomeExtensionStatus{});
    };
    GnomeExtensionStatus now = status();
    EXPECT_EQ(gnomeExtensionForm(now.shellVersion), GnomeExtensionForm::imports43) << now.shellVersion.toStdString();
    EXPECT_EQ(now.state, GnomeExtensionStatus::State::enabled);
    EXPECT_EQ(now.version, kGnomeExtensionVersion);
    EXPECT_EQ(now.error, QString());

    // A shell restarting (as after an update) is seen, and the extension says Ready again.
    DialTriggerService service;
    ASSERT_TRUE(startService(service, QStringLiteral("<Alt>z"), QString()));
    QSignalSpy changed(extensions.get(), &GnomeShellExtensions::changed);
    QSignalSpy ready(&service, &DialTriggerService::scriptReady);
    ASSERT_TRUE(shell_->start()) << shell_->unavailable().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty() && !ready.isEmpty(); }, 10000));
    EXPECT_EQ(status().state, GnomeExtensionStatus::State::enabled);

    // Disabled by the user: the change is signalled and read.
    changed.clear();
    ASSERT_TRUE(shell_->disableExtension(QString::fromLatin1(kGnomeExtensionUuid)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 5000));
    EXPECT_EQ(status().state, GnomeExtensionStatus::State::disabled);

    // The form of another shell written over it, in the shell's own folder: this shell won't
    // run it once it has read it.
    ASSERT_TRUE(shell_->enableExtension(QString::fromLatin1(kGnomeExtensionUuid)));
    ASSERT_EQ(installGnomeExtension(shell_->extensionsFolder(), GnomeExtensionForm::modules45), QString());
    ASSERT_TRUE(shell_->start()) << shell_->unavailable().toStdString();
    now = status();
    EXPECT_EQ(now.state, GnomeExtensionStatus::State::outOfDate);
    EXPECT_EQ(now.version, kGnomeExtensionVersion);
}
