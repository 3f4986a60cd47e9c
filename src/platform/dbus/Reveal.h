#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QDBusConnection;

namespace kestrove::platform {

// Shows the items selected in the file manager: org.freedesktop.FileManager1.ShowItems on the
// session bus; when no file manager answers there, the folder of the first item is opened with
// the desktop's default handler instead. Returns at once; the answer is awaited on the event
// loop of the calling thread.
void revealInFileManager(const QStringList& paths);

// The same on a given bus, with a given way to open a folder (tests use a private bus and
// record what would be opened).
void revealInFileManager(const QStringList& paths, const QDBusConnection& bus,
                         const std::function<void(const QUrl& folder)>& openFolder);

} // namespace kestrove::platform
