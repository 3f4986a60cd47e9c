#include "platform/dbus/Reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace kestrove::platform {

void revealInFileManager(const QStringList& paths, const QDBusConnection& bus,
                         const std::function<void(const QUrl& folder)>& openFolder)
{
    if (paths.isEmpty()) return;
    QStringList uris;
    for (const QString& path : paths) uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    // A file manager started by D-Bus activation may take a few seconds to answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder, folder](QDBusPendingCallWatcher* w) {
                         if (w->isError()) openFolder(folder);
                         w->deleteLater();
                     });
}

void revealInFileManager(const QStringList& paths)
{
    revealInFileManager(paths, QDBusConnection::sessionBus(),
                        [](const QUrl& folder) { QDesktopServices::openUrl(folder); });
}

} // namespace kestrove::platform
