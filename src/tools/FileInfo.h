#pragma once

#include <QList>
#include <QString>

namespace kestrove {

// One line of the file information window.
struct InfoRow {
    QString label;
    QString value;
    friend bool operator==(const InfoRow&, const InfoRow&) = default;
};

// The facts of a file or folder, in order: "Size", "Kind", the rows of its kind (pages of a
// PDF; dimensions and whether a place is saved for a picture; length, dimensions with frame
// rate, and sound for video and audio), "Created", "Changed", "Place". A fact that can't be
// had is left out; "Size" and "Place" are always there. Reads only; never fails.
QList<InfoRow> fileInfo(const QString& path);

// A byte count as file sizes are shown: decimal units, whole kilobytes, megabytes to one
// decimal, larger units to two ("Zero KB", "1 byte", "532 bytes", "12 KB", "1.5 MB",
// "2.25 GB"), in the interface's language ("1,5 MB").
QString byteCountText(qint64 bytes);

} // namespace kestrove
