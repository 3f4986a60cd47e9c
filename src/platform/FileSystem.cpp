/*
 * Moves files and folders without replacing anything, compares paths by the file behind them, and
 * works out the folders the app uses. A move first tries a single rename in the kernel. Only when
 * source and target lie on different file systems does it copy the tree under a temporary name,
 * rename that into place and then delete the source, so a failure before that last step leaves the
 * source whole. The data, configuration and temporary folders share one lookup of an XDG variable
 * with a fallback under the home folder.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrove::platform {

namespace {

QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The kernel checks the name and renames in one step, so no other program can take the name in
// between. Gives 0, or -1 with the reason in errno.
int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE);
}

// Copies a file or a folder tree (symbolic links copied as links, never followed).
bool copyTree(const QString& from, const QString& to, QString* error)
{
    QFileInfo info(from);
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), to)) {
            if (error) *error = QStringLiteral("Could not copy the link %1").arg(from);
            return false;
        }
        return true;
    }
    if (info.isDir()) {
        if (!QDir().mkdir(to)) {
            if (error) *error = QStringLiteral("Could not make the folder %1").arg(to);
            return false;
        }
        QDir dir(from);
        // System also lists broken links, which would otherwise be missing from the copy and then
        // lost when a move removes the source.
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries) {
            if (!copyTree(e.filePath(), to + u'/' + e.fileName(), error)) return false;
        }
        // Permissions come last: a folder without write permission, say 0555, would refuse the
        // entries copied into it above.
        QFile::setPermissions(to, info.permissions());
        return true;
    }
    if (!QFile::copy(from, to)) {
        if (error) *error = QStringLiteral("Could not copy %1").arg(from);
        return false;
    }
    return true;
}

} // namespace

MoveOutcome moveNoReplace(const QString& from, const QString& to, QString* error)
{
    if (renameNoReplace(from, to) == 0) return MoveOutcome::moved;
    // Kept at once, since later calls may overwrite errno.
    const int err = errno;
    if (err == EEXIST) return MoveOutcome::taken;
    if (err != EXDEV) {
        if (error) *error = systemText(err);
        return MoveOutcome::failed;
    }
    // Another file system: copy under a hidden name beside the target, so that the final name
    // appears only complete and only if it is still free.
    const QFileInfo target(to);
    // Being in the target's own folder puts the copy on the target's file system, so the last step
    // is a plain rename. The fresh UUID keeps two moves from sharing a name.
    const QString hidden = target.absolutePath() + QStringLiteral("/.kestrove-")
                           + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
    if (!copyTree(from, hidden, error)) {
        QDir(hidden).removeRecursively();
        QFile::remove(hidden);
        return MoveOutcome::failed;
    }
    if (renameNoReplace(hidden, to) != 0) {
        const int err2 = errno;
        QFileInfo h(hidden);
        // isDir follows links, so a link to a folder needs the second test: without it the
        // contents of the folder it points to would be deleted.
        if (h.isDir() && !h.isSymLink()) QDir(hidden).removeRecursively();
        else QFile::remove(hidden);
        if (err2 == EEXIST) return MoveOutcome::taken;
        if (error) *error = systemText(err2);
        return MoveOutcome::failed;
    }
    QFileInfo src(from);
    if (src.isDir() && !src.isSymLink()) QDir(from).removeRecursively();
    else QFile::remove(from);
    return MoveOutcome::moved;
}

// stat follows symbolic links, so a link and its target count as the same file, as do two hard
// links. A path that can't be looked up, such as a missing one, gives false.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString downloadsFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/Downloads");
    return QDir::cleanPath(dir);
}

QString desktopFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/Desktop");
    return QDir::cleanPath(dir);
}

// The fallback must begin with a slash, as it is appended to the home folder: with XDG_CONFIG_HOME
// unset and a home of /home/u, "/.config" gives /home/u/.config.
static QString xdg(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative XDG path is invalid by the standard and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + fallback;
}

QString dataFolder() { return xdg("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/Kestrove"); }

QString configFolder() { return xdg("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/kestrove"); }

QString privateTempFolder()
{
    const QString dir = xdg("XDG_CACHE_HOME", QStringLiteral("/.cache")) + QStringLiteral("/kestrove/tmp");
    const QByteArray path = QFile::encodeName(dir);
    // ENOENT means a parent is missing: mkpath makes the parents only, and the folder itself is
    // again made by mkdir, so it starts out with 0700. One that exists already goes straight to
    // the chmod, which narrows a wider mode.
    if (::mkdir(path.constData(), 0700) != 0 && errno == ENOENT) {
        QDir().mkpath(QFileInfo(dir).absolutePath());
        ::mkdir(path.constData(), 0700);
    }
    ::chmod(path.constData(), 0700);
    return dir;
}

} // namespace kestrove::platform
