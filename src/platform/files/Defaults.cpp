#include "platform/files/Defaults.h"

#include "platform/files/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrove::platform {

QJsonValue MemoryDefaults::value(const QString& key) const
{
    return values_.value(key);
}

void MemoryDefaults::setValue(const QString& key, const QJsonValue& value)
{
    ++writes_;
    if (value.isUndefined())
        values_.remove(key);
    else
        values_.insert(key, value);
}

namespace {

// The file's bytes when it is a regular file within the size cap. Opened without waiting (a
// pipe would block the launch until someone writes to it) and judged by what was opened.
std::optional<QByteArray> readSettingsFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxDefaultsBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // The cap holds even for a file that grows while it is read.
    QByteArray bytes = file.read(kMaxDefaultsBytes + 1);
    if (bytes.size() > kMaxDefaultsBytes) return std::nullopt;
    return bytes;
}

} // namespace

FileDefaults::FileDefaults(QString path) : path_(std::move(path))
{
    const std::optional<QByteArray> bytes = readSettingsFile(path_);
    if (!bytes) return;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (document.isObject()) values_ = document.object();
}

QJsonValue FileDefaults::value(const QString& key) const
{
    return values_.value(key);
}

void FileDefaults::setValue(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined()) {
        if (!values_.contains(key)) return;
        values_.remove(key);
    } else {
        values_.insert(key, value);
    }
    write();
}

namespace {

// Makes the folder and any missing parents; the folders made here are 0700 from the start.
bool makeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir()) return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makeFolder(parent)) return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

bool FileDefaults::write() const
{
    if (!makeFolder(QFileInfo(path_).absolutePath())) return false;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The new file exists but is still empty: close it to others before anything is in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    file.write(QJsonDocument(values_).toJson(QJsonDocument::Indented));
    return file.commit();
}

Defaults& standardDefaults()
{
    static FileDefaults defaults(configFolder() + QStringLiteral("/defaults.json"));
    return defaults;
}

} // namespace kestrove::platform
