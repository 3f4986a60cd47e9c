// CPU used by the music player: with the panel out (polling a player every 1.5 s and redrawing
// its progress and lyrics), tucked and hidden (nothing should run at all). The player is a
// fake media player in a child process on a private bus, so its own work is not counted; the
// panel draws on the offscreen platform. Prints the CPU time of this process per second of
// wall time for each state, as a share of one core.
//
//   bench_music [seconds per state, default 30]

#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "platform/dbus/Mpris.h"
#include "utilities/MusicPanel.h"

#include "platform/TestBus.h"
#include "utilities/MusicFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using namespace kestrove;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runFor(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The child: one playing player on the bus at `address`, until it is killed.
int servePlayer(QApplication& app, const char* address)
{
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("player"));
    test::FakePlayer player;
    player.setTrack(QStringLiteral("A song"), QStringLiteral("An artist"), QStringLiteral("An album"), 240'000'000);
    player.position = 30'000'000;
    if (!bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player) ||
        !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.vlc")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--serve-player") == 0) return servePlayer(app, argv[2]);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    test::PrivateBus bus;
    if (!bus.unavailable().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(bus.unavailable()));
        return 1;
    }
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-player"), bus.address()});
    if (!child.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the fake player did not start\n");
        return 1;
    }

    MemorySettingsStore defaults;
    Settings settings(defaults);
    MusicPanel panel(settings, platform::makeMediaPlayers(bus.connect()),
                     QUrl(QStringLiteral("https://lyrics.invalid")));

    const auto measure = [&](const char* name) {
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(seconds);
        const double share = (cpuSeconds() - cpu) / (double(wall.elapsed()) / 1000.0);
        std::printf("%-28s %7.3f %% of a core over %d s\n", name, share * 100, seconds);
    };

    panel.toggle();
    runFor(2); // the first reading and the slide
    if (!panel.player().song()) {
        std::fprintf(stderr, "no song was read\n");
        return 1;
    }
    measure("out, polling");
    panel.setOut(false);
    runFor(1);
    measure("tucked");
    panel.closePanel();
    measure("hidden");

    child.kill();
    child.waitForFinished();
    return 0;
}
