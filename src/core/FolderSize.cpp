#include "core/FolderSize.h"

#include <QFile>

#include <fts.h>
#include <sys/stat.h>

namespace kestrove {

namespace {

qint64 allocated(const struct stat& st)
{
    return static_cast<qint64>(st.st_blocks) * 512;
}

} // namespace

qint64 folderSize(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (name.isEmpty() || ::lstat(name.constData(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return allocated(st);

    char* roots[] = {const_cast<char*>(name.constData()), nullptr};
    // FTS_PHYSICAL: links are reported as links, never walked into.
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (!walk) return 0;
    qint64 total = 0;
    while (FTSENT* entry = ::fts_read(walk)) {
        switch (entry->fts_info) {
        case FTS_F:
        case FTS_SL:
        case FTS_SLNONE:
        case FTS_DEFAULT:
            // Folders themselves are not counted, only what they hold.
            if (entry->fts_statp) total += allocated(*entry->fts_statp);
            break;
        default: break;
        }
    }
    ::fts_close(walk);
    return total;
}

} // namespace kestrove
