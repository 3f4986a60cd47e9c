#pragma once

#include <QString>

namespace kestrove::platform {

// Unpacks a tar archive (gzip, xz, zstd or bzip2 compressed, or plain) into `folder`, which
// must exist and be empty. Only folders, plain files and links that stay inside the folder are
// taken; an entry with an absolute path, a ".." part, a link that leads out, a hard link, a
// device, a fifo or a socket refuses the whole archive. Nothing outside the folder is ever
// written. False, with the reason in `error`, when the archive is refused or can't be read.
bool unpackTarball(const QString& archive, const QString& folder, QString* error);

} // namespace kestrove::platform
