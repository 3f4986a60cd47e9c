#include "platform/files/Unpack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrove::platform {

namespace {

// A path inside the archive that stays inside the folder: relative, no "..", no empty parts.
bool isContained(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/')) return false;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts))
        if (part == QStringLiteral("..")) return false;
    return true;
}

// Where a link's target lands, relative to the folder; empty when it leaves it.
bool linkStaysInside(const QString& entry, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/')) return false;
    QStringList at = entry.split(u'/', Qt::SkipEmptyParts);
    at.removeLast();
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) {
            if (at.isEmpty()) return false;
            at.removeLast();
        } else {
            at << part;
        }
    }
    return true;
}

} // namespace

bool unpackTarball(const QString& archivePath, const QString& folder, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    struct archive* in = archive_read_new();
    archive_read_support_format_tar(in);
    archive_read_support_format_gnutar(in);
    archive_read_support_filter_gzip(in);
    archive_read_support_filter_xz(in);
    archive_read_support_filter_zstd(in);
    archive_read_support_filter_bzip2(in);
    struct Closer {
        struct archive* a;
        ~Closer() { archive_read_free(a); }
    } closer{in};
    if (archive_read_open_filename(in, QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(in)));

    const QString base = QDir(folder).absolutePath();
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(in, &entry)) == ARCHIVE_OK) {
        const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                  : archive_entry_pathname(entry));
        if (!isContained(name)) return fail(QStringLiteral("unsafe path ") + name);
        if (archive_entry_hardlink(entry)) return fail(QStringLiteral("hard link ") + name);
        const QString target = base + u'/' + QDir::cleanPath(name);
        const QByteArray path = QFile::encodeName(target);
        // The parents come first in a well-made archive; a link among them would be followed.
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) return fail(QStringLiteral("can't make ") + name);
        for (QString parent = QFileInfo(target).absolutePath(); parent.size() > base.size();
             parent = QFileInfo(parent).absolutePath())
            if (QFileInfo(parent).isSymLink()) return fail(QStringLiteral("a link in the way of ") + name);
        const mode_t mode = archive_entry_perm(entry) & 0755;
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            if (::mkdir(path.constData(), 0755) != 0 && !QFileInfo(target).isDir()) return fail(QStringLiteral("can't make ") + name);
            break;
        case AE_IFREG: {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode | 0600);
            if (fd < 0) return fail(QStringLiteral("can't write ") + name);
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            bool ok = true;
            while ((read = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
                if (::pwrite(fd, block, size, offset) != ssize_t(size)) {
                    ok = false;
                    break;
                }
            }
            ok = ok && read == ARCHIVE_EOF && ::fsync(fd) == 0;
            ::close(fd);
            if (!ok) return fail(QStringLiteral("can't write ") + name);
            break;
        }
        case AE_IFLNK: {
            const QString linkTarget = QString::fromUtf8(archive_entry_symlink(entry));
            if (!linkStaysInside(name, linkTarget)) return fail(QStringLiteral("a link that leads out: ") + name);
            if (::symlink(QFile::encodeName(linkTarget).constData(), path.constData()) != 0)
                return fail(QStringLiteral("can't write ") + name);
            break;
        }
        default:
            return fail(QStringLiteral("not a file, folder or link: ") + name);
        }
    }
    if (status != ARCHIVE_EOF) return fail(QString::fromUtf8(archive_error_string(in)));
    return true;
}

} // namespace kestrove::platform
