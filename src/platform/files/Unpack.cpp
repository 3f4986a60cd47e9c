/*
 * Unpacks a tar archive entry by entry and gives up at the first one that breaks a rule. Each name
 * is checked as text, then its parent folders are made without passing through links, and only
 * then is the entry itself created. A link is checked twice: by its text before it is made, and by
 * following it on disk after the last entry, when the links it may pass through exist. The entry
 * count and the byte total run across the whole archive.
 */
#include "platform/files/Unpack.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrove::platform {

namespace {

// A path inside the archive that stays inside the folder: relative, no "..", no empty parts.
bool isContained(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/')) return false;
    // Only a whole part equal to ".." refuses the path; a name such as "a..b" passes.
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts))
        if (part == QStringLiteral("..")) return false;
    return true;
}

// Where a link's target lands, by its text alone: false when it climbs above the folder.
bool linkStaysInside(const QString& entry, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/')) return false;
    // A relative target starts from the folder that holds the link. For the entry a/b/c, the
    // target ../../x lands on x and passes, while ../../../x finds the list empty and is refused.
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

// Gives an empty string on failure, which resolvesInside takes as a refusal. readlink adds no
// closing zero, so its count sets the length.
QString readLink(const QString& path)
{
    QByteArray target(4096, 0);
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    return n < 0 ? QString() : QFile::decodeName(target.left(n));
}

// Where a link really leads once every link it passes through is followed, as the kernel
// would: false when the way climbs above the folder or names an absolute path.
bool resolvesInside(const QString& base, const QString& link)
{
    // Holds the way walked so far, relative to the base and with its links already replaced; the
    // list below holds the parts still to walk.
    QStringList at = link.split(u'/', Qt::SkipEmptyParts);
    at.removeLast();
    const QString first = readLink(base + u'/' + link);
    if (first.isEmpty() || first.startsWith(u'/')) return false;
    QStringList todo = first.split(u'/', Qt::SkipEmptyParts);
    int hops = 0;
    while (!todo.isEmpty()) {
        const QString part = todo.takeFirst();
        if (part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) {
            if (at.isEmpty()) return false;
            // Steps up from where the links really led, which the text alone can't tell. With d
            // pointing to "." and x to d/../y, the text of x stays inside, but d resolves to the
            // base itself and the ".." then climbs above it.
            at.removeLast();
            continue;
        }
        at << part;
        struct stat st {};
        const QString path = base + u'/' + at.join(u'/');
        // A part that is missing or is no link stays as written, so a link to nothing can still
        // pass.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        // Ends circles such as a to b and b to a; 40 is also the number of links Linux follows.
        if (++hops > 40) return false;
        const QString target = readLink(path);
        if (target.isEmpty() || target.startsWith(u'/')) return false;
        // The link's own name gives way to its target, whose parts are walked before the rest.
        at.removeLast();
        todo = target.split(u'/', Qt::SkipEmptyParts) + todo;
    }
    return true;
}

// Makes the folders on the way to an entry one at a time, never through a link: an existing
// part that is a link (or not a folder) refuses the entry before anything is made under it.
bool makeParents(const QString& base, const QStringList& parts, QString* why)
{
    QString at = base;
    // Stops before the last part, which is the entry itself: for a/b/c only a and a/b are made.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        at += u'/' + parts[i];
        const QByteArray path = QFile::encodeName(at);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            if (::mkdir(path.constData(), 0755) == 0) continue;
            *why = QStringLiteral("can't make ");
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            *why =
                S_ISLNK(st.st_mode) ? QStringLiteral("a link in the way of ") : QStringLiteral("a file in the way of ");
            return false;
        }
    }
    return true;
}

} // namespace

bool unpackTarball(const QString& archivePath, const QString& folder, UnpackLimits limits, QString* error)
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
    // Frees the reader on every return. Error texts belong to the reader, but they are copied into
    // a QString before this runs.
    struct Closer {
        struct archive* a;
        ~Closer() { archive_read_free(a); }
    } closer{in};
    if (archive_read_open_filename(in, QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(in)));

    const QString base = QDir(folder).absolutePath();
    QStringList links;
    qint64 written = 0;
    int count = 0;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(in, &entry)) == ARCHIVE_OK) {
        const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                  : archive_entry_pathname(entry));
        if (++count > limits.entries) return fail(QStringLiteral("more than %1 entries").arg(limits.entries));
        // Must see the name before cleanPath does, which would fold a/../b into b and hide the
        // "..".
        if (!isContained(name)) return fail(QStringLiteral("unsafe path ") + name);
        // A hard link can carry the type of a plain file, so it is refused before the switch on
        // types.
        if (archive_entry_hardlink(entry)) return fail(QStringLiteral("hard link ") + name);
        const QString clean = QDir::cleanPath(name);
        const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
        // An entry such as "./" stands for the folder itself, which is already there.
        if (parts.isEmpty() || parts == QStringList{QStringLiteral(".")}) continue;
        QString why;
        if (!makeParents(base, parts, &why)) return fail(why + name);
        const QString target = base + u'/' + clean;
        const QByteArray path = QFile::encodeName(target);
        // Drops setuid, setgid, sticky and write access for group and others: 04777 becomes 0755,
        // 0664 becomes 0644.
        const mode_t mode = archive_entry_perm(entry) & 0755;
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR: {
            struct stat st {};
            // A folder may already exist because an earlier entry needed it as a parent; anything
            // else under that name refuses the archive.
            if (::lstat(path.constData(), &st) == 0 ? !S_ISDIR(st.st_mode) : ::mkdir(path.constData(), 0755) != 0)
                return fail(QStringLiteral("can't make ") + name);
            break;
        }
        case AE_IFREG: {
            // Refuses early by the size the header declares; the loop below counts again from the
            // blocks. Subtracting from the limit avoids a sum that could overflow.
            if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.bytes - written)
                return fail(QStringLiteral("more than %1 bytes").arg(limits.bytes));
            // O_EXCL refuses a name that is already taken, be it by a second entry or by a link,
            // so nothing is overwritten or written through.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode | 0600);
            if (fd < 0) return fail(QStringLiteral("can't write ") + name);
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            qint64 end = 0; // how far the file reaches; holes count, they can be read back
            int read = ARCHIVE_OK;
            bool ok = true, tooLarge = false;
            while ((read = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
                // Only growth of the file's reach is charged: a first block of 10 bytes at offset
                // 100 costs 110, and a later one that ends below 110 costs nothing.
                const qint64 reach = std::max<qint64>(end, qint64(offset) + qint64(size));
                if (reach - end > limits.bytes - written) {
                    tooLarge = true;
                    break;
                }
                written += reach - end;
                end = reach;
                if (::pwrite(fd, block, size, offset) != ssize_t(size)) {
                    ok = false;
                    break;
                }
            }
            if (tooLarge) {
                ::close(fd);
                return fail(QStringLiteral("more than %1 bytes").arg(limits.bytes));
            }
            // Only ARCHIVE_EOF means the data came whole; a warning also ends the loop and fails
            // here. fsync brings out write errors the system had put off.
            ok = ok && read == ARCHIVE_EOF && ::fsync(fd) == 0;
            ::close(fd);
            if (!ok) return fail(QStringLiteral("can't write ") + name);
            break;
        }
        case AE_IFLNK: {
            const QString linkTarget = QString::fromUtf8(archive_entry_symlink(entry));
            if (!linkStaysInside(clean, linkTarget)) return fail(QStringLiteral("a link that leads out: ") + name);
            // Fails when the name is already taken, so a link never replaces an earlier entry.
            if (::symlink(QFile::encodeName(linkTarget).constData(), path.constData()) != 0)
                return fail(QStringLiteral("can't write ") + name);
            links << clean;
            break;
        }
        default: return fail(QStringLiteral("not a file, folder or link: ") + name);
        }
    }
    // The loop also stops on warnings and errors; only a proper end of the archive goes on to the
    // links.
    if (status != ARCHIVE_EOF) return fail(QString::fromUtf8(archive_error_string(in)));
    // Links are judged once all are there: one that looked harmless can lead out through
    // another that came later.
    for (const QString& link : links)
        if (!resolvesInside(base, link)) return fail(QStringLiteral("a chain of links that leads out: ") + link);
    return true;
}

} // namespace kestrove::platform
