/*
 * Places files and folders under names that are still free, removes trees, identifies items and
 * works out the app's folders, using Linux system calls. Both placing functions end in a rename
 * that refuses to replace. A move tries it on the source itself, while a copy, or a move to
 * another file system, first builds the item under a hidden name in the target folder and renames
 * that. Helpers report failure through errno or an error number, which has to be saved before
 * another system call changes it; public functions pass it on as text. No state is kept between
 * calls.
 */
#include "platform/files/FileSystem.h"

#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrove::platform {

namespace {

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Gives the path as the bytes that system calls take. Where c_str() is used on the returned
// temporary, the pointer is good only until the end of that statement.
std::string bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A rename that fails with EEXIST instead of replacing. Some file systems (older NFS, a few
// FUSE ones) don't know RENAME_NOREPLACE; for a file, link-then-unlink gives the same promise.
int renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors lead to the fallback. Everything else, EEXIST above all, goes back to
    // the caller in errno, which decides whether to try another name.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return -1;
    // A folder can't be hard linked, so it has no fallback. EINVAL makes the callers fail instead
    // of going on to the next name.
    if (S_ISDIR(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // link fails with EEXIST when the name is taken, so callers see the same error as from the
    // rename.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    // The item has both names at this point. If the old one can't be removed, the new one is taken
    // back so that a failure leaves the source alone, and the first errno is restored for the
    // caller.
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        errno = err;
        return -1;
    }
    return 0;
}

bool copyData(int in, int out)
{
    bool useCopyRange = true;
    std::vector<char> buffer;
    for (;;) {
        if (useCopyRange) {
            // The null offsets make the call use and advance both descriptors' own positions. That
            // is why the read and write loop below can take over halfway without a gap or a
            // repeat.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM &&
                errno != ETXTBSY)
                return false;
            // Not offered between these two files: read and write from where it stopped.
            useCopyRange = false;
            buffer.resize(1 << 20);
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than offered: if 1048576 were read and 4096 written, the next
        // round offers the remaining 1044480 from offset 4096.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Copies one regular file to `to`, which must not exist. `durable` flushes the copy to the disk
// before it counts, for a move whose source is removed afterwards.
bool copyFile(const std::string& from, const std::string& to, const struct stat& st, bool durable, int& err)
{
    // If the path has become a link since the caller's lstat, the open fails instead of following
    // it.
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        err = errno;
        return false;
    }
    // Created private; the source's permissions are given only once the data is complete.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        err = errno;
        ::close(in);
        return false;
    }
    bool ok = copyData(in, out);
    // The mask keeps only the read, write and execute bits: a source with mode 04755 gives a copy
    // with 0755, without setuid.
    if (ok) ok = ::fchmod(out, st.st_mode & 0777) == 0;
    // Set after the data, because writing changes the modification time. A failure here doesn't
    // fail the copy.
    if (ok) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // Comes after the mode and times so that the flush covers them as well as the data.
    if (ok && durable) ok = ::fsync(out) == 0;
    if (!ok) err = errno;
    // Closing can report a write error that had not shown up before, so it counts as a failed
    // copy. An earlier error is kept in preference to this one.
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    // Reached only after O_EXCL made the file here, so this can't remove somebody else's file.
    if (!ok) ::unlink(to.c_str());
    return ok;
}

bool removeAt(int parent, const char* name, int& firstError);

// Copies a file, a link (as a link) or a folder tree to `to`, which must not exist. Links are
// never followed; devices, sockets and pipes are refused. A folder copied into itself (to a
// folder inside it) leaves the copy being made out of the copy.
bool copyItem(const std::string& from, const std::string& to, bool durable, int& err,
              const struct stat* copyRoot = nullptr)
{
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) {
        err = errno;
        return false;
    }
    if (S_ISREG(st.st_mode)) return copyFile(from, to, st, durable, err);
    if (S_ISLNK(st.st_mode)) {
        // The size of a link is the length of its target; 255 stands in when it is reported as 0.
        // The extra byte is for the terminator, which readlink doesn't write: a target of 11
        // characters gets 12 bytes.
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(from.c_str(), target.data(), target.size() - 1);
        if (n < 0) {
            err = errno;
            return false;
        }
        target[static_cast<size_t>(n)] = '\0';
        if (::symlink(target.data(), to.c_str()) != 0) {
            err = errno;
            return false;
        }
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        err = EOPNOTSUPP;
        return false;
    }
    // Starts as 0700 whatever the source has, since children couldn't be created in a folder that
    // is read-only. The source's mode follows once the contents are in.
    if (::mkdir(to.c_str(), 0700) != 0) {
        err = errno;
        return false;
    }
    struct stat made {};
    // Only the outermost call has no copyRoot, so it notes the folder it just made and hands that
    // down. Copying /a into /a/b makes the hidden folder inside /a/b; when the walk reaches it
    // there, device and inode match and it is skipped. Without this the copy would go on copying
    // itself.
    if (!copyRoot && ::lstat(to.c_str(), &made) == 0) copyRoot = &made;
    const int fd = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // errno is read before close can change it. fdopendir owns the descriptor only when it
        // succeeds, so after a failure it is closed here.
        err = errno;
        if (fd >= 0) ::close(fd);
        ::rmdir(to.c_str());
        return false;
    }
    // All names are collected and the folder is closed before going deeper, so a deep tree doesn't
    // hold one open descriptor for each level.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        struct stat child {};
        if (copyRoot && ::lstat((from + '/' + name).c_str(), &child) == 0 && child.st_dev == copyRoot->st_dev &&
            child.st_ino == copyRoot->st_ino)
            continue;
        // One failed child fails the whole folder, and what was copied so far is removed. The
        // clean-up has its own error variable so that err keeps the child's reason.
        if (!copyItem(from + '/' + name, to + '/' + name, durable, err, copyRoot)) {
            int ignored = 0;
            removeAt(AT_FDCWD, to.c_str(), ignored);
            return false;
        }
    }
    ::chmod(to.c_str(), st.st_mode & 0777);
    // Has to come after the children, because each one created in the folder changes its
    // modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

// Removes `name` inside the folder `parent` (AT_FDCWD for a path), a folder with its contents.
// Links are removed, not followed. Goes on after a failure and keeps the first error.
bool removeAt(int parent, const char* name, int& firstError)
{
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // An item that is already gone counts as removed, here and at both unlinkat calls, so
        // someone else deleting at the same time causes no error.
        if (errno == ENOENT) return true;
        if (!firstError) firstError = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
        if (!firstError) firstError = errno;
        return false;
    }
    bool ok = true;
    // Opened relative to the parent's descriptor and without following a link, so the walk stays
    // inside the tree even if a folder is swapped for a link after the check above.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr) {
        // The names are read in full first, because removing entries while readdir is still going
        // could disturb the listing.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            names.emplace_back(entry->d_name);
        }
        // The call stands left of && so that it runs even when ok is already false; the other way
        // round, the first failure would stop the removal. The folder stays open meanwhile, since
        // the children are addressed through its descriptor.
        for (const std::string& child : names) ok = removeAt(::dirfd(dir), child.c_str(), firstError) && ok;
        ::closedir(dir);
    } else {
        if (fd >= 0) ::close(fd);
        if (!firstError) firstError = errno;
        ok = false;
    }
    // If a child is left, this fails too, but firstError already holds the child's reason, which
    // says more than "not empty".
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        if (!firstError) firstError = errno;
        ok = false;
    }
    return ok;
}

// The hidden item lies in the target folder itself, so that the final step is a rename within one
// folder. The random UUID keeps simultaneous placements apart.
std::string hiddenNameIn(const QString& folder)
{
    return bytes(folder + QStringLiteral("/.kestrove-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                 QStringLiteral(".part"));
}

// For clean-up where another result is already being reported: a failure to remove is dropped.
void removeQuietly(const std::string& path)
{
    int ignored = 0;
    removeAt(AT_FDCWD, path.c_str(), ignored);
}

Placed failedWith(int err)
{
    return {MoveOutcome::failed, {}, systemText(err)};
}

// Renames the staged item through the names. The staged item is gone afterwards, placed or removed.
Placed renameStaged(const std::string& staged, const QString& folder, const NameForCounter& nameFor, int counter)
{
    // Goes on from the caller's counter instead of 1, since the names before it were already found
    // taken.
    for (;; ++counter) {
        const QString name = nameFor(counter);
        if (name.isEmpty()) {
            removeQuietly(staged);
            return {MoveOutcome::taken, {}, {}};
        }
        const QString target = folder + u'/' + name;
        if (renameNoReplace(staged, bytes(target)) == 0) return {MoveOutcome::moved, target, {}};
        // Only a taken name is worth another try; any other error ends the search.
        if (errno == EEXIST) continue;
        const int err = errno;
        removeQuietly(staged);
        return failedWith(err);
    }
}

} // namespace

Placed moveToFreeName(const QString& from, const QString& folder, const NameForCounter& nameFor)
{
    const std::string source = bytes(from);
    // The loop ends only by a return, so nameFor must at some point give a free name or an empty
    // one. Should names 1 and 2 be taken and name 3 give EXDEV, the copy is made once and
    // renameStaged starts at 3.
    for (int counter = 1;; ++counter) {
        const QString name = nameFor(counter);
        if (name.isEmpty()) return {MoveOutcome::taken, {}, {}};
        const QString target = folder + u'/' + name;
        if (renameNoReplace(source, bytes(target)) == 0) return {MoveOutcome::moved, target, {}};
        if (errno == EEXIST) continue;
        if (errno != EXDEV) return failedWith(errno);

        // Another file system: copy once under a hidden name beside the targets, so that a final
        // name appears only complete and only while it is still free.
        const std::string staged = hiddenNameIn(folder);
        int err = 0;
        // Durable, so each file's data is flushed to the disk before the source is removed.
        if (!copyItem(source, staged, true, err)) {
            removeQuietly(staged);
            return failedWith(err);
        }
        Placed placed = renameStaged(staged, folder, nameFor, counter);
        // When no name was free or the rename failed, the staged copy is already gone and the
        // source hasn't been touched.
        if (placed.outcome != MoveOutcome::moved) return placed;
        struct stat st {};
        // lstat makes a link to a folder go the way of a file, so only the link is unlinked. A
        // source that has vanished by then (ENOENT) still counts as moved.
        if (::lstat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // The copy is complete; what can't be removed of the source stays, nothing is lost.
            removeQuietly(source);
        } else if (::unlink(source.c_str()) != 0 && errno != ENOENT) {
            // A file that can't leave its folder was not moved: take the copy back.
            const int unlinkError = errno;
            removeQuietly(bytes(placed.path));
            return failedWith(unlinkError);
        }
        return placed;
    }
}

Placed copyToFreeName(const QString& from, const QString& folder, const NameForCounter& nameFor)
{
    const std::string staged = hiddenNameIn(folder);
    int err = 0;
    // Staged even within one file system, so that a half-made copy never shows under a final name.
    // It isn't flushed as in a move, because the source stays.
    if (!copyItem(bytes(from), staged, false, err)) {
        removeQuietly(staged);
        return failedWith(err);
    }
    Placed placed = renameStaged(staged, folder, nameFor, 1);
    if (placed.outcome == MoveOutcome::moved) return {MoveOutcome::moved, placed.path, {}};
    return placed;
}

MoveOutcome moveNoReplace(const QString& from, const QString& to, QString* error)
{
    const QFileInfo target(to);
    const QString name = target.fileName();
    // A search with a single candidate: for "/b/y" counter 1 gives "y" and counter 2 an empty
    // name, so a name in use comes back as taken instead of being numbered.
    const Placed placed =
        moveToFreeName(from, target.absolutePath(), [&name](int counter) { return counter == 1 ? name : QString(); });
    if (error) *error = placed.error;
    return placed.outcome;
}

bool removeTree(const QString& path, QString* error)
{
    int err = 0;
    const bool ok = removeAt(AT_FDCWD, bytes(path).c_str(), err);
    // The text is that of the first failure, though removal went on after it. On success the
    // caller's string is left unchanged.
    if (!ok && error) *error = systemText(err);
    return ok;
}

bool itemExists(const QString& path)
{
    struct stat st {};
    return ::lstat(bytes(path).c_str(), &st) == 0;
}

// Follows links, unlike identityOf: a link and the file it points to are the same here. If either
// path can't be looked up, the answer is false.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    if (::stat(bytes(a).c_str(), &sa) != 0) return false;
    if (::stat(bytes(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat st {};
    if (::lstat(bytes(path).c_str(), &st) != 0) return std::nullopt;
    FileIdentity identity;
    identity.device = static_cast<quint64>(st.st_dev);
    identity.inode = static_cast<quint64>(st.st_ino);
    identity.folder = S_ISDIR(st.st_mode);
    // A folder keeps size and time at 0, so the member-by-member comparison in stillSame ignores
    // them and adding a file to the folder doesn't change its identity.
    if (!identity.folder) {
        identity.size = static_cast<qint64>(st.st_size);
        // Whole nanoseconds, so two edits within one second can be told apart: 2 s and 5 ns become
        // 2000000005.
        identity.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return identity;
}

bool stillSame(const QString& path, const FileIdentity& identity)
{
    const std::optional<FileIdentity> now = identityOf(path);
    return now && *now == identity;
}

QString downloadsFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Used when Qt knows no such location; cleanPath then drops a trailing slash, so callers can
    // append "/name".
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/Downloads");
    return QDir::cleanPath(dir);
}

QString desktopFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/Desktop");
    return QDir::cleanPath(dir);
}

// The folder named by the variable, or the fallback under the home folder when it is unset, empty
// or relative: "conf" in XDG_CONFIG_HOME gives ~/.config.
static QString xdg(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative XDG path is invalid by the standard and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + fallback;
}

QString dataFolder()
{
    // The capital K is part of the path, unlike in the two folders below; on a case-sensitive file
    // system another spelling is another folder.
    return xdg("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/Kestrove");
}

QString configFolder()
{
    return xdg("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/kestrove");
}

QString cacheFolder()
{
    return xdg("XDG_CACHE_HOME", QStringLiteral("/.cache")) + QStringLiteral("/kestrove");
}

bool pathFitsAString(const QByteArray& path)
{
    // Bytes that can't be decoded become a replacement character, which encodes to other bytes, so
    // the comparison fails for them.
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

QString readablePath(const QByteArray& path)
{
    QString readable;
    qsizetype i = 0;
    while (i < path.size()) {
        const auto lead = static_cast<unsigned char>(path[i]);
        // The top bits of the first byte give the length of the sequence: 0xC3 >> 5 is 0x6, so two
        // bytes. Zero marks a byte that can't start one.
        const qsizetype length = lead < 0x80           ? 1
                                 : (lead >> 5) == 0x6  ? 2
                                 : (lead >> 4) == 0xE  ? 3
                                 : (lead >> 3) == 0x1E ? 4
                                                       : 0;
        // In "caf\xE9.jpg", 0xE9 announces three bytes, but E9 2E 6A doesn't survive the round
        // trip. Only E9 is then taken as "é" and the loop goes on one byte later, so ".j" isn't
        // lost.
        if (length > 0 && i + length <= path.size()) {
            const QByteArray sequence = path.mid(i, length);
            const QString decoded = QString::fromUtf8(sequence);
            // Valid exactly when it comes back byte for byte (overlong forms, lone surrogates
            // and stray bytes come back as a replacement character).
            if (decoded.toUtf8() == sequence) {
                readable += decoded;
                i += length;
                continue;
            }
        }
        readable += QChar(char16_t(lead));
        ++i;
    }
    return readable;
}

void linkOrCopyFromBytes(const QByteArray& source, const QString& target)
{
    const std::string to = bytes(target);
    struct stat info {};
    if (::stat(source.constData(), &info) != 0) throw PlatformError(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode)) throw PlatformError(QString::fromLocal8Bit(std::strerror(EISDIR)));
    // The source goes to the system as raw bytes throughout, because a QString might not be able
    // to hold its name.
    if (::link(source.constData(), to.c_str()) == 0) return;
    // These errors say that no link can be made here, so a copy is tried. EEXIST isn't among them:
    // a target that is taken throws.
    if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        throw PlatformError(QString::fromLocal8Bit(std::strerror(errno)));
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw PlatformError(QString::fromLocal8Bit(std::strerror(errno)));
    // O_EXCL refuses a target that appeared since the link attempt. Unlike copyFile, this copy
    // keeps mode 0600 and its own times.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw PlatformError(QString::fromLocal8Bit(std::strerror(error)));
    }
    std::vector<char> buffer(1 << 20);
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            // A write that takes nothing would repeat forever, so it is treated as an input/output
            // error.
            if (put <= 0) {
                error = put < 0 ? errno : EIO;
                break;
            }
            done += put;
        }
        // The break above leaves only the writing loop; this one ends the reading too.
        if (error) break;
    }
    ::close(in);
    if (::close(out) != 0 && !error) error = errno;
    // The partial target was created above, so removing it is right, and error was saved before
    // unlink could change errno.
    if (error) {
        ::unlink(to.c_str());
        throw PlatformError(QString::fromLocal8Bit(std::strerror(error)));
    }
}

QString privateTempFolder()
{
    const QString dir = cacheFolder() + QStringLiteral("/tmp");
    const std::string path = bytes(dir);
    // An existing folder (EEXIST) is the usual case and needs nothing. ENOENT means the cache
    // folder is missing, so it is made and mkdir is tried again. The chmod after that also narrows
    // a folder that already existed with a wider mode.
    if (::mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
        QDir().mkpath(cacheFolder());
        ::mkdir(path.c_str(), 0700);
    }
    ::chmod(path.c_str(), 0700);
    return dir;
}

} // namespace kestrove::platform
