#include "platform/files/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrove::platform {

namespace {

QString dataHome()
{
    const QString value = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG path is invalid by the standard and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

bool makePrivateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir()) return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !QFileInfo(parent).isDir() && !makePrivateFolder(parent)) return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

// Whether a path lies in the "files" folder of a freedesktop trash: the home trash, or the
// .Trash-UID or .Trash/UID folder at the top of another disk.
bool inATrash(const QString& inTrash)
{
    const QFileInfo item(inTrash);
    const QDir files(item.absolutePath());
    if (files.dirName() != u"files") return false;
    const QString trash = QFileInfo(files.absolutePath()).absolutePath();
    if (trash == homeTrashFolder()) return true;
    const QString uid = QString::number(::getuid());
    const QFileInfo top(trash);
    return top.fileName() == QStringLiteral(".Trash-") + uid ||
           (top.fileName() == uid && QFileInfo(top.absolutePath()).fileName() == u".Trash");
}

} // namespace

QString homeTrashFolder()
{
    return dataHome() + QStringLiteral("/Trash");
}

std::optional<TrashedItem> moveToTrash(const QString& path, QString* error)
{
    const QString original = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Without a home trash Qt would make "files" and "info" somewhere it shouldn't: the home
    // trash is made first (0700), as the freedesktop rules ask.
    const QString trash = homeTrashFolder();
    if (!makePrivateFolder(trash + QStringLiteral("/files")) || !makePrivateFolder(trash + QStringLiteral("/info"))) {
        if (error) *error = QStringLiteral("The Trash couldn't be made");
        return std::nullopt;
    }
    QFile file(original);
    if (!file.moveToTrash()) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    // After the move the QFile names the item at its place in the trash; one that went
    // anywhere else is put back where it was, and the move counts as failed.
    const QString inTrash = QDir::cleanPath(QFileInfo(file.fileName()).absoluteFilePath());
    if (!inATrash(inTrash) || !QFileInfo::exists(trashInfoPath(inTrash))) {
        if (moveNoReplace(inTrash, original) == MoveOutcome::moved) QFile::remove(trashInfoPath(inTrash));
        if (error) *error = QStringLiteral("The item didn't arrive in the Trash");
        return std::nullopt;
    }
    return TrashedItem{original, inTrash};
}

QString trashInfoPath(const QString& inTrash)
{
    const QFileInfo item(inTrash);
    // <trash>/files/<name>  ->  <trash>/info/<name>.trashinfo
    return QDir::cleanPath(item.absolutePath() + QStringLiteral("/../info/") + item.fileName() +
                           QStringLiteral(".trashinfo"));
}

MoveOutcome putBack(const TrashedItem& item, QString* error)
{
    QDir().mkpath(QFileInfo(item.original).absolutePath());
    const MoveOutcome outcome = moveNoReplace(item.inTrash, item.original, error);
    if (outcome == MoveOutcome::moved) QFile::remove(trashInfoPath(item.inTrash));
    return outcome;
}

} // namespace kestrove::platform
