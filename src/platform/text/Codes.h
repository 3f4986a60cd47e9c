#pragma once

#include <QImage>
#include <QList>
#include <QPolygon>
#include <QString>

namespace kestrove::platform {

struct DetectedCode {
    QString text;        // the payload exactly as decoded; for binary data, as the reader spelled it
    bool binary = false; // the payload is data rather than text
    QString format;      // "QRCode", "EAN-13", ...
    QPolygon position;   // corners in pixels of the picture
};

// Every QR code and bar code of every kind the reader knows, in the order it finds them,
// whatever their payload holds. Transparent parts count as white.
QList<DetectedCode> detectCodes(const QImage& image);

} // namespace kestrove::platform
