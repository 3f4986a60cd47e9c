#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace kestrove::platform {

enum class MoveOutcome { moved, taken, failed };

// Moves a file or folder to `to` without ever replacing what is there: renameat2 with
// RENAME_NOREPLACE, and across file systems a copy to a hidden name in the target folder that
// is then renamed the same way, after which the source is removed. `taken` means the name is
// in use; `failed` any other reason, with the system's text in `error`.
MoveOutcome moveNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// Where a placement ended: the outcome and, when moved or copied, the path it ended at.
struct Placed {
    MoveOutcome outcome = MoveOutcome::failed;
    QString path;
    QString error; // the system's text when failed
};

// Gives the name to try for counter n (1, 2, 3, ...); an empty name ends the search.
using NameForCounter = std::function<QString(int counter)>;

// Moves `from` into `folder` under the first name that is free at the moment of the move:
// each name is tried with a no-replace rename, so a name taken meanwhile by someone else is
// skipped, never replaced. Across file systems the item is copied once to a hidden name in
// `folder` and that copy is renamed through the names. `taken` when every name was in use,
// `failed` for any other reason (folder missing, not writable, disk full); `from` is then
// left where it was.
Placed moveToFreeName(const QString& from, const QString& folder, const NameForCounter& nameFor);

// The same for a copy: the item (a folder with its contents) is copied to a hidden name in
// `folder`, which is then renamed to the first free name. The source is left as it is.
Placed copyToFreeName(const QString& from, const QString& folder, const NameForCounter& nameFor);

// Removes a file, a link or a folder with its contents. A symbolic link is removed itself,
// never followed, also inside the folder. Returns false (and the system's text) when anything
// could not be removed; a missing item is not an error.
bool removeTree(const QString& path, QString* error = nullptr);

// Whether anything (also a dangling symbolic link) is at the path.
bool itemExists(const QString& path);

// Same device and inode (Linux file systems are case-sensitive, so paths alone don't say).
bool sameFile(const QString& a, const QString& b);

// Which item a path names, and in which state: enough to tell a result the app placed from
// whatever has its name later (a new file, an edited one, a link put in its place). A folder is
// told by its device and inode alone, since its size and time change with what it holds.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool folder = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the item at the path itself (a link is a link, never what it points to);
// none when nothing is there.
std::optional<FileIdentity> identityOf(const QString& path);

// Whether the path still names that very item in that state.
bool stillSame(const QString& path, const FileIdentity& identity);

// Paths whose bytes are not UTF-8 ("caf\xE9.jpg"): a QString can't hold them, so Qt's own file
// functions never reach such a file. Whether the bytes survive the trip through a QString.
bool pathFitsAString(const QByteArray& path);
// A name that reads like the bytes: the UTF-8 in them as it is, every other byte as the Latin-1
// character of its value ("caf\xE9.jpg" reads "café.jpg").
QString readablePath(const QByteArray& path);
// Makes `target` the regular file at the bytes `source`: a hard link, or a copy where no link
// can be made (another disk, a file system without them). Never replaces anything; throws
// PlatformError with the system's reason.
void linkOrCopyFromBytes(const QByteArray& source, const QString& target);

// The XDG folders, without a trailing slash.
QString downloadsFolder();
QString desktopFolder();
QString dataFolder();   // $XDG_DATA_HOME/Kestrove
QString configFolder(); // $XDG_CONFIG_HOME/kestrove
QString cacheFolder();  // $XDG_CACHE_HOME/kestrove
// $XDG_CACHE_HOME/kestrove/tmp, made with mode 0700 when missing.
QString privateTempFolder();

} // namespace kestrove::platform
