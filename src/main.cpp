#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "platform/system/Memory.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void noteSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// A desktop's log-out, a service manager or Ctrl+C in a terminal end the app through its
// ordinary quit, so that nothing it holds of the keyboard or of sleep outlives it.
void quitOnSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // The threads share two allocation pools instead of one each (the library's default allows
    // eight per core): memory freed by one job is then there for the next and goes back to the
    // system (bench/rest-and-memory.sh measures what stays resident after large conversions).
    kestrove::platform::limitAllocationPools(2);
    // The windows run on X11, through XWayland on a Wayland session: the gesture's X11 paths
    // (hot keys, the pointer, XDND) need it. The dial over native Wayland drags has a Wayland
    // connection of its own.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrove"));
    QApplication::setDesktopFileName(QStringLiteral("kestrove"));
    // Kestrove lives in the tray: closing its last window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    kestrove::SingleInstance instance;
    if (!instance.claim()) return 0;

    quitOnSignals(app);
    kestrove::AppDelegate delegate;
    QObject::connect(&instance, &kestrove::SingleInstance::startedAgain, &delegate,
                     &kestrove::AppDelegate::startedAgain);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.stop(); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.start(); });
    return QApplication::exec();
}
