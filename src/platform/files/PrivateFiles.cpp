/*
 * Keeps files and folders to their owner: writePrivateFile makes the missing folders, fills a
 * temporary file through QSaveFile and renames it over the old one on commit.
 */
#include "platform/files/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kestrove::platform {

bool makePrivateFolder(const QString& folder)
{
    // A folder that already exists is accepted with whatever mode it has.
    if (QFileInfo(folder).isDir()) return true;
    const QString parent = QFileInfo(folder).absolutePath();
    // The recursion ends at the root, which is its own parent.
    if (parent != folder && !makePrivateFolder(parent)) return false;
    // Another process may make the folder after the check above, so EEXIST counts as success.
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

bool writePrivateFile(const QString& path, const QByteArray& data, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!makePrivateFolder(QFileInfo(path).absolutePath())) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    // The new file exists but is still empty: close it to others before anything is in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    // A short write counts as a failure; cancelling discards the temporary file.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

bool protectFile(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace kestrove::platform
