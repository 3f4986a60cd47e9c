#include "platform/files/Defaults.h"

#include "platform/files/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace kestrove::platform {

QJsonValue MemoryDefaults::value(const QString& key) const { return values_.value(key); }

void MemoryDefaults::setValue(const QString& key, const QJsonValue& value)
{
    ++writes_;
    if (value.isUndefined()) values_.remove(key);
    else values_.insert(key, value);
}

FileDefaults::FileDefaults(QString path) : path_(std::move(path))
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isObject()) values_ = document.object();
}

QJsonValue FileDefaults::value(const QString& key) const { return values_.value(key); }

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
