#include "platform/files/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace kestrove::platform {

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool makeFolders(const QString& folder)
{
    if (QFileInfo(folder).isDir()) return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makeFolders(parent)) return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

bool makePrivateFolder(const QString& folder)
{
    if (!makeFolders(folder)) return false;
    return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The new file exists but is still empty: close it to others before anything is in it.
    if (!file.setPermissions(ownerOnly)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool protectFile(const QString& path)
{
    return QFile::setPermissions(path, ownerOnly);
}

} // namespace kestrove::platform
