#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace kestrove {

// A drawn signature, independent of where it was drawn: its strokes moved so that the top-left
// corner of its box is the origin and its height is 1 (y grows downwards); `aspect` is the
// box's width over its height, above 0 and at most 8.
struct Signature {
    QList<QList<QPointF>> strokes;
    double aspect = 1;
    friend bool operator==(const Signature&, const Signature&) = default;
};

// The signature of strokes drawn on a surface (its points, y down); none for a drawing too
// small to be one (fewer than 5 points, or not wider than 8).
std::optional<Signature> signatureFromStrokes(const QList<QList<QPointF>>& strokes);

// The stored form: {"strokes": [[[x, y], ...], ...], "aspect": n}.
QByteArray signatureJson(const Signature& signature);
// None for anything that is not that form.
std::optional<Signature> signatureFromJson(const QByteArray& json);

// "signature.json" in the app's data folder.
QString signatureFile();
// Stores the signature, 0600 from its first byte, in a 0700 folder. Throws PlatformError with
// the system's reason.
void saveSignature(const Signature& signature, const QString& path = signatureFile());
// The stored signature; none when there is no file or it doesn't read as one. A damaged file is
// left as it is.
std::optional<Signature> loadSignature(const QString& path = signatureFile());

} // namespace kestrove
