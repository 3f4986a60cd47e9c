#include "privacy/PrivateFinder.h"

#include "platform/images/Faces.h"
#include "platform/text/Codes.h"
#include "platform/text/Ocr.h"

#include <optional>

namespace kestrove {

namespace {

QRectF unit(const QRect& pixels, QSize picture)
{
    return {double(pixels.x()) / picture.width(), double(pixels.y()) / picture.height(),
            double(pixels.width()) / picture.width(), double(pixels.height()) / picture.height()};
}

QRectF clipped(const QRectF& rect) { return rect & QRectF(0, 0, 1, 1); }

// Where each character of a line's text stands, as far as the recogniser said.
QList<std::optional<QRect>> characterBoxes(const platform::OcrLine& line)
{
    QList<std::optional<QRect>> boxes(line.text.size());
    qsizetype at = 0;
    for (const platform::OcrWord& word : line.words) {
        const qsizetype start = line.text.indexOf(word.text, at);
        if (start < 0) continue;
        qsizetype p = start;
        bool exact = true;
        for (const platform::OcrSymbol& symbol : word.symbols) {
            if (line.text.mid(p, symbol.text.size()) != symbol.text) {
                exact = false;
                break;
            }
            for (qsizetype i = 0; i < symbol.text.size(); ++i) boxes[p + i] = symbol.box;
            p += symbol.text.size();
        }
        // Symbols that don't spell the word: the word's own box stands for each of its characters.
        if (!exact || p != start + word.text.size())
            for (qsizetype i = start; i < start + word.text.size(); ++i) boxes[i] = word.box;
        at = start + word.text.size();
    }
    return boxes;
}

} // namespace

QRectF textSpotRect(const QRect& pixels, QSize picture)
{
    QRectF r = unit(pixels, picture);
    const double side = 0.18 * pixels.height() / picture.width();
    r.adjust(-side, 0, side, 0);
    const double grow = 0.12 * r.height();
    r.adjust(0, -grow, 0, grow);
    return clipped(r);
}

QRectF faceSpotRect(const QRect& pixels, QSize picture)
{
    QRectF r = unit(pixels, picture);
    r.adjust(-0.12 * r.width(), -0.2 * r.height(), 0.12 * r.width(), 0.2 * r.height());
    return clipped(r);
}

QRectF codeSpotRect(const QRect& pixels, QSize picture)
{
    QRectF r = unit(pixels, picture);
    r.adjust(-0.06 * r.width(), -0.06 * r.height(), 0.06 * r.width(), 0.06 * r.height());
    return clipped(r);
}

QList<PrivateSpot> findSpots(const QImage& picture)
{
    QList<PrivateSpot> spots;
    if (picture.isNull()) return spots;
    const QSize size = picture.size();
    for (const platform::OcrLine& line : platform::recognizeText(picture)) {
        const QList<TextHit> hits = findInText(line.text);
        if (hits.isEmpty()) continue;
        const QList<std::optional<QRect>> boxes = characterBoxes(line);
        for (const TextHit& hit : hits) {
            QRect box;
            for (qsizetype i = hit.start; i < hit.start + hit.length && i < boxes.size(); ++i)
                if (boxes[i]) box = box.united(*boxes[i]);
            if (box.isEmpty()) box = line.box;
            spots << PrivateSpot{QUuid::createUuid(), hit.kind, textSpotRect(box, size), true};
        }
    }
    for (const QRect& face : platform::detectFaces(picture))
        spots << PrivateSpot{QUuid::createUuid(), PrivateKind::face, faceSpotRect(face, size), true};
    for (const platform::DetectedCode& code : platform::detectCodes(picture))
        spots << PrivateSpot{QUuid::createUuid(), PrivateKind::code, codeSpotRect(code.position.boundingRect(), size), true};
    return spots;
}

} // namespace kestrove
