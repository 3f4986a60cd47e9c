#pragma once

#include "platform/text/Ocr.h"
#include "privacy/PrivateDetails.h"

#include <QImage>
#include <QList>

namespace kestrove {

// Every private detail of a picture as a hidden box: the details of each recognised text line
// (over exactly their characters where the recogniser placed them, else the whole line), then
// the faces, then the codes of every kind, whatever they hold. Text is read as it stands and,
// in dark regions, with its light letters turned dark; lines under 20 pixels are read again at
// twice the size; lines side by side on a row are read as one, and the town under a street
// line joins the address. Pictures over 40 megapixels are searched in a reduced copy. Throws
// PlatformError when the text recogniser or the face detectors can't run; finding nothing is
// an empty list. Keeps no state but the loaded recognisers; runs on any thread.
QList<PrivateSpot> findSpots(const QImage& picture);

// Lines that stand side by side on one row, close together, as one line: a detail the
// recogniser cut in two ("anna.smit" and "@example.co.uk") is whole again. Lines come out from
// the top down, each row from the left.
QList<platform::OcrLine> joinedRows(QList<platform::OcrLine> lines);

// The unit box of a pixel rectangle of a text hit, grown as the covers need it: sideways by
// 0.18 of the text's height or half a character's width, whichever is more, then up and down by
// 0.2 of its height, cut to the picture.
QRectF textSpotRect(const QRect& pixels, QSize picture, double characterWidth = 0);
// A face's box grown by 0.12 of its width on each side and 0.2 of its height above and below.
QRectF faceSpotRect(const QRect& pixels, QSize picture);
// A code's box grown by 0.06 of its width and height on every side.
QRectF codeSpotRect(const QRect& pixels, QSize picture);

} // namespace kestrove
