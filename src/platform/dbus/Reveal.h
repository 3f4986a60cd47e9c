#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QDBusConnection;

namespace kestrove::platform {

// Whether anything opened what was asked; on the calling thread's event loop, later.
using Opened = std::function<void(bool opened)>;

// Shows the items selected in the file manager: org.freedesktop.FileManager1.ShowItems on the
// session bus; when no file manager answers there, the folder of the first item is opened
// with xdg-open instead. Returns at once; the answers are awaited on the event loop of the
// calling thread.
void revealInFileManager(const QStringList& paths, Opened done = {});
// Opens a folder the same way: ShowFolders, then xdg-open.
void openFolderInFileManager(const QString& folder, Opened done = {});

// The same on a given bus, with a given way to open a folder (tests use a private bus and
// record what would be opened).
using FolderOpener = std::function<void(const QUrl& folder, Opened done)>;
void revealInFileManager(const QStringList& paths, const QDBusConnection& bus, const FolderOpener& openFolder,
                         Opened done = {});
void openFolderInFileManager(const QString& folder, const QDBusConnection& bus, const FolderOpener& openFolder,
                             Opened done = {});

// Opens the folder with the desktop's default handler through xdg-open, as found on PATH:
// false when there is none or it fails. An xdg-open that is still busy after a few seconds
// has started something, which counts as opened.
void openWithXdgOpen(const QUrl& folder, Opened done);

} // namespace kestrove::platform
