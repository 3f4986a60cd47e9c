#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <tuple>

namespace kestrove::test {

// One entry of a test archive: kind 'f' a file holding `data`, 'l' a link to `data`, 'd' a
// folder, 'z' a file of `size` zero bytes (written in pieces, so it may be large).
struct TarEntry {
    QString name;
    QByteArray data;
    char kind = 'f';
    qint64 size = 0;
};

// A gzip tarball of the entries, in their order.
inline QByteArray tarball(const QList<TarEntry>& entries)
{
    QByteArray out;
    struct archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(
        a, &out, nullptr,
        [](struct archive*, void* to, const void* buffer, size_t length) -> la_ssize_t {
            static_cast<QByteArray*>(to)->append(static_cast<const char*>(buffer), qsizetype(length));
            return la_ssize_t(length);
        },
        nullptr);
    const QByteArray zeros(1 << 16, 0);
    for (const TarEntry& entry : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, entry.name.toUtf8().constData());
        if (entry.kind == 'd') {
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
        } else if (entry.kind == 'l') {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, entry.data.constData());
            archive_entry_set_perm(e, 0777);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0755);
            archive_entry_set_size(e, entry.kind == 'z' ? entry.size : entry.data.size());
        }
        archive_write_header(a, e);
        if (entry.kind == 'f') archive_write_data(a, entry.data.constData(), size_t(entry.data.size()));
        for (qint64 left = entry.kind == 'z' ? entry.size : 0; left > 0; left -= zeros.size())
            archive_write_data(a, zeros.constData(), size_t(std::min<qint64>(left, zeros.size())));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// Everything under a folder, links not followed: each path with its bytes, a link's target
// ("-> target") or "<folder>". Two equal snapshots mean the folder is byte for byte the same.
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> items;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = QDir(folder).relativeFilePath(path);
        if (info.isSymLink()) {
            items.insert(name, "-> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            items.insert(name, "<folder>");
        } else {
            QFile f(path);
            items.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
    }
    return items;
}

} // namespace kestrove::test
