/*
 * Makes the folders and files for material that arrives without a place of its own, mostly through
 * POSIX calls, so that creation is exclusive and a failure keeps its errno. createFree() is the
 * core: createFreeFile(), createFreeFileOpen() and saveRawImage() get their name and descriptor
 * from it and differ in who closes the descriptor. Failures to create are thrown, while the
 * methods of CreatedFile answer false.
 */
#include "app/Inbox.h"

#include "core/Texts.h"
#include "platform/PlatformError.h"
#include "platform/files/FileSystem.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrove {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// EEXIST counts as success because an earlier drop may have made the inbox already. The folder for
// a single drop gets no such leniency in makeInboxFolder(), since it has to be new.
bool makePrivateFolder(const QString& path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

// Opens a new file exclusively; -1 and errno on failure.
int createExclusive(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Tries one name after another without looking first whether it exists: O_EXCL makes the check and
// the creation one step, so two callers can't end up with the same file. On success the caller
// owns the descriptor; `path` is set only then.
int createFree(const QString& folder, const QString& name, QString* path)
{
    const FileName parts = splitFileName(name);
    const QString ext = parts.extension.isEmpty() ? QString() : u'.' + parts.extension;
    for (int counter = 1; counter <= 999; ++counter) {
        const QString candidate =
            folder + u'/' + (counter == 1 ? name : parts.stem + u' ' + QString::number(counter) + ext);
        const int fd = createExclusive(candidate);
        if (fd >= 0) {
            *path = candidate;
            return fd;
        }
        // Only a taken name is worth another try; a missing folder, for instance, would fail for
        // every candidate.
        if (errno != EEXIST) throw PlatformError(systemReason(errno));
    }
    throw ToolError(localize("The result couldn't be saved"));
}

} // namespace

QString inboxFolder()
{
    return inboxFolder(platform::privateTempFolder());
}

QString makeInboxFolder()
{
    const QString inbox = inboxFolder();
    if (!makePrivateFolder(inbox)) throw PlatformError(systemReason(errno));
    const QString folder = inbox + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) throw PlatformError(systemReason(errno));
    return folder;
}

void clearInbox()
{
    const QDir folder(platform::privateTempFolder());
    // System is asked for as well because QDir otherwise leaves out broken links, sockets and the
    // like.
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        platform::removeTree(folder.filePath(name));
}

QString createFreeFile(const QString& folder, const QString& name)
{
    QString path;
    ::close(createFree(folder, name, &path));
    return path;
}

std::unique_ptr<CreatedFile> createFreeFileOpen(const QString& folder, const QString& name)
{
    QString path;
    const int fd = createFree(folder, name, &path);
    return std::make_unique<CreatedFile>(path, fd);
}

CreatedFile::~CreatedFile()
{
    if (fd_ >= 0) ::close(fd_);
}

bool CreatedFile::writeAll(const QByteArray& data) const
{
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write() may take only part of the data, so the loop goes on from where it stopped; a
        // call interrupted by a signal is repeated.
        const ssize_t written = ::write(fd_, next, size_t(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        next += written;
        left -= written;
    }
    // A write error can surface after write() has returned, so success also waits for fsync().
    return ::fsync(fd_) == 0;
}

bool CreatedFile::stillAtItsName(bool same) const
{
    struct stat named {
    }, held{};
    // lstat() looks at the name itself, so a symbolic link there is not taken for the file it
    // leads to.
    if (::lstat(QFile::encodeName(path_).constData(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    if (!same) return true;
    // Device and inode together identify a file, even when another one now has its name.
    return ::fstat(fd_, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

QStringList standInsForDrop(const QStringList& files, const QMap<QString, QByteArray>& bytesOfNames,
                            const QString& folder)
{
    QStringList standing;
    for (const QString& file : files) {
        const auto bytes = bytesOfNames.constFind(file);
        if (bytes == bytesOfNames.cend()) {
            standing << file;
            continue;
        }
        // Two dropped names may read alike: each stand-in gets a folder of its own.
        const QString own = folder + u'/' + QString::number(standing.size() + 1);
        if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0) throw PlatformError(systemReason(errno));
        const QString standIn = own + u'/' + QFileInfo(file).fileName();
        platform::linkOrCopyFromBytes(*bytes, standIn);
        standing << standIn;
    }
    return standing;
}

QString saveRawImage(const RawImage& image, const QString& folder)
{
    QString path;
    const int fd = createFree(folder, QStringLiteral("image.") + image.ext, &path);
    const char* data = image.data.constData();
    qsizetype left = image.data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write() that returns 0 sets no errno, so a full disk is reported for it. The error
            // is kept first because close() and unlink() may change errno.
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            throw PlatformError(systemReason(error));
        }
        data += written;
        left -= written;
    }
    // close() can still report a delayed write error, so the file is removed here too.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(path).constData());
        throw PlatformError(systemReason(error));
    }
    return path;
}

} // namespace kestrove
