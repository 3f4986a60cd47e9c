#pragma once

#include <QImage>
#include <QList>
#include <QRect>

namespace kestrove::platform {

// The faces in a picture, frontal and in profile either way, in pixels of the picture, found
// by the face cascades Debian ships with OpenCV (opencv-data), read once for the program's life.
// Frontal faces from 24 pixels, turned ones from 48, in a copy at most 4096 pixels long; each
// face once, however many of the cascades found it. Throws PlatformError when the frontal
// cascade is missing or can't be read.
QList<QRect> detectFaces(const QImage& image);

// Where the face cascades are looked for; empty when none is installed.
QString faceCascadeFolder();

} // namespace kestrove::platform
