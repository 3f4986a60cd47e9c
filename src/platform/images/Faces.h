#pragma once

#include <QImage>
#include <QList>
#include <QRect>

namespace kestrove::platform {

// The faces in a picture, frontal and in profile either way, in pixels of the picture, found
// by the face cascades Debian ships with OpenCV (opencv-data). None when the cascades are
// missing; each face once, however many of the cascades found it.
QList<QRect> detectFaces(const QImage& image);

// Where the face cascades are looked for; empty when none is installed.
QString faceCascadeFolder();

} // namespace kestrove::platform
