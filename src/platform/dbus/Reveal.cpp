/*
 * Shows files or folders through the desktop's file manager, with a second way to open the folder
 * when that fails. Both public requests turn paths into URIs and meet in askFileManager, which
 * makes the D-Bus call and passes the folder to the given opener on an error. The usual opener
 * runs xdg-open as a child process and reports its outcome once. The watcher and the process have
 * no owner and delete themselves in their handlers.
 */
#include "platform/dbus/Reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace kestrove::platform {

namespace {

void tell(const Opened& done, bool opened)
{
    if (done) done(opened);
}

// Asks the file manager over D-Bus; when none answers, the folder goes to `openFolder`.
void askFileManager(const QString& method, const QStringList& uris, const QUrl& folder, const QDBusConnection& bus,
                    const FolderOpener& openFolder, const Opened& done)
{
    // Without a connection there is nobody to ask, so the opener gets the folder straight away.
    if (!bus.isConnected()) {
        openFolder(folder, done);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    // Both methods take a list of URIs and then a string, so the second argument is needed for the
    // signature to match.
    call << uris << QString();
    // A file manager started by D-Bus activation may take a few seconds to answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder, folder, done](QDBusPendingCallWatcher* w) {
                         // A time-out is an error too, so a file manager that stays silent for 10
                         // seconds also leads to the opener.
                         if (w->isError())
                             openFolder(folder, done);
                         else
                             tell(done, true);
                         w->deleteLater();
                     });
}

QString uriOf(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

} // namespace

void revealInFileManager(const QStringList& paths, const QDBusConnection& bus, const FolderOpener& openFolder,
                         Opened done)
{
    if (paths.isEmpty()) return;
    QStringList uris;
    for (const QString& path : paths) uris << uriOf(path);
    // The opener can show only one folder, so it gets the first item's parent: /a/b for
    // /a/b/c.txt.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());
    askFileManager(QStringLiteral("ShowItems"), uris, folder, bus, openFolder, done);
}

void openFolderInFileManager(const QString& folder, const QDBusConnection& bus, const FolderOpener& openFolder,
                             Opened done)
{
    if (folder.isEmpty()) return tell(done, false);
    askFileManager(QStringLiteral("ShowFolders"), {uriOf(folder)},
                   QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()), bus, openFolder, done);
}

void openWithXdgOpen(const QUrl& folder, Opened done)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return tell(done, false);
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({folder.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared by the copies of answer in the handlers and the timer, so the first outcome wins. If
    // xdg-open exits with code 1 after 7 seconds, the timer has already reported true and the
    // later false is dropped.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [done, answered](bool opened) {
        if (*answered) return;
        *answered = true;
        tell(done, opened);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        // Other errors, such as a crash, are left to finished, which follows them. It doesn't
        // follow a failed start, so that case must answer and delete the process here.
        if (error != QProcess::FailedToStart) return;
        answer(false);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    // Some handlers keep xdg-open waiting for as long as the window is open.
    QTimer::singleShot(5000, process, [answer] { answer(true); });
    // Started last, so that the handlers are in place even if the start fails at once.
    process->start();
}

void revealInFileManager(const QStringList& paths, Opened done)
{
    revealInFileManager(paths, QDBusConnection::sessionBus(), openWithXdgOpen, std::move(done));
}

void openFolderInFileManager(const QString& folder, Opened done)
{
    openFolderInFileManager(folder, QDBusConnection::sessionBus(), openWithXdgOpen, std::move(done));
}

} // namespace kestrove::platform
