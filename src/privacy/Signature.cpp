/*
 * Turns strokes from a drawing surface into a signature free of place and size, and keeps it as
 * JSON in a private file. Reading checks the structure on the way back and gives no signature at
 * all, rather than part of one, when a stroke or point has the wrong form.
 */
#include "privacy/Signature.h"

#include "platform/PlatformError.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace kestrove {

std::optional<Signature> signatureFromStrokes(const QList<QList<QPointF>>& strokes)
{
    qsizetype points = 0;
    // Starting from the infinities lets the first point set all four bounds.
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const QList<QPointF>& stroke : strokes)
        for (const QPointF& p : stroke) {
            ++points;
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    if (points < 5) return std::nullopt;
    const double width = maxX - minX;
    // Written as a negation so that a width that is not a number is refused as well. A width of
    // exactly 8 is too small.
    if (!(width > 8)) return std::nullopt;
    // A flat line still gets a box an eighth of its width high, so the aspect stays at most 8.
    const double height = std::max(maxY - minY, width * 0.125);
    Signature signature;
    for (const QList<QPointF>& stroke : strokes) {
        QList<QPointF> moved;
        moved.reserve(stroke.size());
        // Both axes are divided by the height, which keeps the proportions. In a box of 200 × 50
        // at (30, 40), the point (130, 65) becomes (2, 0.5), and the aspect is 4.
        for (const QPointF& p : stroke) moved << QPointF((p.x() - minX) / height, (p.y() - minY) / height);
        signature.strokes << moved;
    }
    signature.aspect = width / height;
    return signature;
}

QByteArray signatureJson(const Signature& signature)
{
    QJsonArray strokes;
    for (const QList<QPointF>& stroke : signature.strokes) {
        QJsonArray points;
        for (const QPointF& p : stroke) points.append(QJsonArray{p.x(), p.y()});
        strokes.append(points);
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("strokes"), strokes}, {QStringLiteral("aspect"), signature.aspect}})
        .toJson(QJsonDocument::Compact);
}

std::optional<Signature> signatureFromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue strokes = object.value(QStringLiteral("strokes"));
    const QJsonValue aspect = object.value(QStringLiteral("aspect"));
    if (!strokes.isArray() || !aspect.isDouble()) return std::nullopt;
    Signature signature;
    signature.aspect = aspect.toDouble();
    for (const QJsonValue& stroke : strokes.toArray()) {
        if (!stroke.isArray()) return std::nullopt;
        QList<QPointF> points;
        for (const QJsonValue& point : stroke.toArray()) {
            // For a value that is no array this gives an empty one, and the next line refuses it.
            const QJsonArray xy = point.toArray();
            if (!point.isArray() || xy.size() != 2 || !xy[0].isDouble() || !xy[1].isDouble()) return std::nullopt;
            points << QPointF(xy[0].toDouble(), xy[1].toDouble());
        }
        signature.strokes << points;
    }
    return signature;
}

QString signatureFile()
{
    return platform::dataFolder() + QStringLiteral("/signature.json");
}

void saveSignature(const Signature& signature, const QString& path)
{
    QString error;
    // The pad's owner catches this and goes on with the signature unsaved.
    if (!platform::writePrivateFile(path, signatureJson(signature), &error)) throw PlatformError(error);
}

std::optional<Signature> loadSignature(const QString& path)
{
    QFile file(path);
    // Only a plain file of a sensible size: a signature is a few kilobytes.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reading stops at 4 MiB, which bounds the memory an oversized file can take.
    return signatureFromJson(file.read(4 << 20));
}

} // namespace kestrove
