/*
 * Lists the names directly inside one folder, in the order the system gives them, and marks which
 * are regular files; an entry that is a link is not marked, whatever it points to, and a folder
 * that can't be opened throws PlatformError.
 */
#include "platform/files/Listing.h"

#include "platform/PlatformError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kestrove::platform {

std::vector<ListedItem> listFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // Copied before close can change it. The descriptor is closed here because fdopendir takes
        // it over only on success, when closedir closes it.
        const int reason = errno;
        if (fd >= 0) ::close(fd);
        throw PlatformError(QString::fromLocal8Bit(std::strerror(reason)));
    }
    std::vector<ListedItem> items;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        ListedItem item;
        item.name = QFile::decodeName(entry->d_name);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out of the listing: ask for it, without following links.
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) type = DT_REG;
        }
        item.regularFile = type == DT_REG;
        items.push_back(std::move(item));
    }
    ::closedir(dir);
    return items;
}

} // namespace kestrove::platform
