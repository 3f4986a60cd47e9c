#pragma once

#include <QString>

namespace kestrove {

// The disk space that a file or folder takes, in bytes: for a folder the allocated size of
// every item below it, hidden ones included, at every level. Symbolic links are counted as
// links and never followed, so nothing outside the folder is counted. An item that can't be
// read counts 0; a missing item is 0. Never fails.
qint64 folderSize(const QString& path);

} // namespace kestrove
