#pragma once

#include <QByteArray>
#include <QString>

namespace kestrove::platform {

// Files only their owner may read: folders made 0700 and files 0600 from the moment they
// exist, before any byte is in them, so that nothing of them is ever readable by others.

// Makes the folder and its missing parents, each 0700; an existing folder is set to 0700.
bool makePrivateFolder(const QString& folder);

// Writes `bytes` to `path` atomically (a new 0600 file renamed over the old one).
bool writePrivateFile(const QString& path, const QByteArray& bytes);

// Sets 0600; false when it could not.
bool protectFile(const QString& path);

} // namespace kestrove::platform
