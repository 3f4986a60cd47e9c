#pragma once

#include <QByteArray>
#include <QString>

namespace kestrove::platform {

// Makes the folder and its missing parents, each new one 0700 from the start.
bool makePrivateFolder(const QString& folder);

// Writes a file that only its owner may read: atomically (a new file renamed over the old
// one), 0600 before any data is in it, in a folder made 0700. False, and the system's reason
// in `error`, when anything failed; the old file then stays as it was.
bool writePrivateFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// Sets 0600; false when it could not.
bool protectFile(const QString& path);

} // namespace kestrove::platform
