#pragma once

#include <QString>

namespace kestrove::platform {

// How much an archive may unpack to; past either limit it is refused on the spot.
struct UnpackLimits {
    qint64 bytes = 1LL << 30; // the files' bytes together
    int entries = 10000;      // files, folders and links
};

// Unpacks a tar archive (gzip, xz, zstd or bzip2 compressed, or plain) into `folder`, which
// must exist and be empty. Only folders, plain files and links that stay inside the folder are
// taken; an entry with an absolute path, a ".." part, a link among its parents, a link (or a
// chain of links, whatever order they come in) that leads out, a hard link, a device, a fifo or
// a socket refuses the whole archive, and so does passing the limits. Nothing outside the folder
// is ever made: no folder is created through a link. False, with the reason in `error`, when the
// archive is refused or can't be read; what was unpacked until then is left for the caller to
// remove.
bool unpackTarball(const QString& archive, const QString& folder, UnpackLimits limits, QString* error);

} // namespace kestrove::platform
