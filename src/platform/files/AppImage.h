#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrove::platform {

// The desktop entry a self-contained app image carries at the top of its embedded file system:
// its file name (the app's id plus ".desktop") and its text. Read with unsquashfs at the offset
// where the image's ELF runtime ends; the image itself is never run. None when the file is not
// such an image, carries no entry or can't be read.
struct EmbeddedEntry {
    QString fileName;
    QByteArray text;
};
std::optional<EmbeddedEntry> appImageDesktopEntry(const QString& path);

} // namespace kestrove::platform
