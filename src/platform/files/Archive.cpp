#include "platform/files/Archive.h"

#include "platform/system/Heap.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrove::platform {

namespace {

struct ArchiveDeleter {
    void operator()(struct archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveDeleter>;
using EntryPtr = std::unique_ptr<archive_entry, EntryDeleter>;

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

class ZipWriter {
public:
    explicit ZipWriter(struct archive* a) : a_(a) {}

    bool add(const std::string& source, const std::string& name)
    {
        struct stat st {};
        if (::lstat(source.c_str(), &st) != 0) return unreadable(source, errno);

        EntryPtr entry(archive_entry_new());
        // Only what the zip needs is taken from the file: type, permissions, size and times.
        archive_entry_set_mode(entry.get(), st.st_mode & (S_IFMT | 0777));
        archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        archive_entry_set_atime(entry.get(), st.st_atim.tv_sec, st.st_atim.tv_nsec);

        if (S_ISDIR(st.st_mode)) {
            const int fd = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
            if (!dir) {
                const int err = errno;
                if (fd >= 0) ::close(fd);
                return unreadable(source, err);
            }
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(dir)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                names.emplace_back(e->d_name);
            }
            ::closedir(dir);
            std::sort(names.begin(), names.end());
            archive_entry_set_pathname_utf8(entry.get(), (name + '/').c_str());
            archive_entry_set_size(entry.get(), 0);
            if (!writeHeader(entry.get())) return false;
            for (const std::string& child : names) {
                if (!add(source + '/' + child, name + '/' + child)) return false;
            }
            return true;
        }

        archive_entry_set_pathname_utf8(entry.get(), name.c_str());
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
            const ssize_t n = ::readlink(source.c_str(), target.data(), target.size() - 1);
            if (n < 0) return unreadable(source, errno);
            target[static_cast<size_t>(n)] = '\0';
            archive_entry_set_symlink_utf8(entry.get(), target.data());
            return writeHeader(entry.get());
        }
        if (!S_ISREG(st.st_mode)) return unreadable(source, EOPNOTSUPP);

        const int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return unreadable(source, errno);
        struct stat now {};
        ::fstat(fd, &now);
        archive_entry_set_size(entry.get(), now.st_size);
        bool ok = writeHeader(entry.get());
        la_int64_t left = now.st_size;
        while (ok && left > 0) {
            const ssize_t n =
                ::read(fd, buffer_.data(), static_cast<size_t>(std::min<la_int64_t>(left, buffer_.size())));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The file shrank or broke while being read: the entry would not match its header.
                ok = unreadable(source, n < 0 ? errno : EIO);
                break;
            }
            if (archive_write_data(a_, buffer_.data(), static_cast<size_t>(n)) != n) ok = unwritable();
            left -= n;
        }
        ::close(fd);
        if (ok && archive_write_finish_entry(a_) != ARCHIVE_OK) ok = unwritable();
        return ok;
    }

    bool finish()
    {
        if (archive_write_close(a_) != ARCHIVE_OK) return unwritable();
        return true;
    }

    ArchiveOutcome outcome;

private:
    bool writeHeader(archive_entry* entry)
    {
        if (archive_write_header(a_, entry) != ARCHIVE_OK) return unwritable();
        return true;
    }

    bool unreadable(const std::string& source, int err)
    {
        outcome = {ArchiveFailure::unreadable, QFile::decodeName(source.c_str()), systemText(err)};
        return false;
    }

    bool unwritable()
    {
        const char* text = archive_error_string(a_);
        outcome = {ArchiveFailure::unwritable, {}, text ? QString::fromUtf8(text) : QString()};
        return false;
    }

    struct archive* a_;
    std::vector<char> buffer_ = std::vector<char>(1 << 18); // one for every file
};

} // namespace

namespace {

// libarchive turns names and link targets through the C library's multibyte conversion; in a
// process left in the "C" locale that loses every non-ASCII link target. A UTF-8 locale for
// this thread alone, while the archive is written, keeps them whole without touching others.
class Utf8ThreadLocale {
public:
    Utf8ThreadLocale() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
    {
        if (utf8_) previous_ = ::uselocale(utf8_);
    }
    ~Utf8ThreadLocale()
    {
        if (!utf8_) return;
        ::uselocale(previous_);
        ::freelocale(utf8_);
    }
    Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
    Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

} // namespace

ArchiveOutcome writeZip(const QString& archive, const QList<ArchiveItem>& items)
{
    // The compressor's state, about a quarter of a megabyte, is made and dropped for every
    // entry: kept in the heap, it is not zeroed afresh each time.
    keepHeapSteady();
    const Utf8ThreadLocale locale;
    const QByteArray path = QFile::encodeName(archive);
    // The archive is a result like any other: the umask decides who else may read it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return {ArchiveFailure::unwritable, {}, systemText(errno)};

    ArchivePtr a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_zip_set_compression_deflate(a.get());
    // Names are written as UTF-8 and marked so, whatever the locale of the process.
    archive_write_set_format_option(a.get(), "zip", "hdrcharset", "UTF-8");
    ZipWriter writer(a.get());
    bool ok = archive_write_open_fd(a.get(), fd) == ARCHIVE_OK;
    if (!ok) writer.outcome = {ArchiveFailure::unwritable, {}, QString::fromUtf8(archive_error_string(a.get()))};
    for (const ArchiveItem& item : items) {
        if (!ok) break;
        ok = writer.add(QFile::encodeName(item.source).toStdString(), item.name.toUtf8().toStdString());
    }
    if (ok) ok = writer.finish();
    a.reset();
    const bool closed = ::close(fd) == 0;
    if (ok && !closed) {
        writer.outcome = {ArchiveFailure::unwritable, {}, systemText(errno)};
        ok = false;
    }
    if (!ok) ::unlink(path.constData());
    return writer.outcome;
}

} // namespace kestrove::platform
