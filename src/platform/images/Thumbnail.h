#pragma once

#include <QImage>
#include <QString>

namespace kestrove::platform {

// A small picture of a picture file of any size, for lists: the file is read in strips and
// shrunk as it is read, so a picture far over the decoding limit (a 20000 × 20000 PNG) never
// needs all its pixels in memory. Upright, 8-bit RGBA, at most `longestSide` on its longer side.
// Null when the file can't be read as a picture.
QImage pictureThumbnail(const QString& path, int longestSide);

} // namespace kestrove::platform
