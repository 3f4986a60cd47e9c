#pragma once

#include <QList>
#include <QString>

namespace kestrove::platform {

// One item of an archive: a file, link or folder on disk and the name it gets at the top of
// the archive (a folder keeps its contents under that name).
struct ArchiveItem {
    QString source;
    QString name;
};

enum class ArchiveFailure { none, unreadable, unwritable };

struct ArchiveOutcome {
    ArchiveFailure failure = ArchiveFailure::none;
    QString path;  // the item that could not be read, when unreadable
    QString error; // the system's or the library's text
};

// Writes a zip file (deflate, UTF-8 names, Unix permissions and times) at `archive`, which must
// not exist yet; it is created with mode 0600. Only the items' data, modes and times go in:
// no extended attributes, ACLs or side-car folders, so nothing such as a download's origin
// leaves the computer in an archive. Links are stored as links, never followed. On failure the
// partial archive is removed.
ArchiveOutcome writeZip(const QString& archive, const QList<ArchiveItem>& items);

} // namespace kestrove::platform
