#pragma once

#include "tools/JobContext.h"

#include <QRectF>
#include <QString>
#include <QStringList>

namespace kestrove {

// The part of a picture to keep and the angle to straighten it by.
struct CropArea {
    // Unit coordinates of the upright picture, origin top-left, y down. (0, 0, 1, 1) is all of it.
    QRectF rect{0, 0, 1, 1};
    // A positive angle turns the content clockwise on the screen.
    double degrees = 0;

    friend bool operator==(const CropArea& a, const CropArea& b)
    {
        return a.rect.x() == b.rect.x() && a.rect.y() == b.rect.y() && a.rect.width() == b.rect.width() &&
               a.rect.height() == b.rect.height() && a.degrees == b.degrees;
    }
};

// A new size as a percentage of the old one (50 halves both sides), or a new width with the
// height in proportion.
struct ResizeTarget {
    enum class Kind { percent, width };
    Kind kind = Kind::percent;
    double value = 100;

    static ResizeTarget percent(double percent) { return {Kind::percent, percent}; }
    static ResizeTarget width(int width) { return {Kind::width, double(width)}; }
    friend bool operator==(const ResizeTarget&, const ResizeTarget&) = default;
};

// The size of a resized or cropped picture: each side rounded (halves away from zero), at least
// 1. Throws "This file can't be read" for sizes that are not finite or beyond any picture.
QSize resizedSize(QSize upright, const ResizeTarget& target);
QSize croppedSize(QSize upright, const QRectF& rect);
// How much a picture turned by `degrees` is enlarged so that it still covers its own frame.
double straightenScale(QSize upright, double degrees);

// Each places its result beside the original and returns its path. Results carry the colour
// profile of the original and none of its other metadata.
QString resizeImage(const JobContext& ctx, const QString& path, const ResizeTarget& target); // " WxH"
QString cropImage(const JobContext& ctx, const QString& path, const CropArea& area);         // " cropped"
// One page per picture, 595 pt wide, in the given order; named after the first picture.
QString imagesToPDF(const JobContext& ctx, const QStringList& paths);
// A folder "<name> pictures" with "Page 1.jpg" and so on, at 150 pixels per inch.
QString pagesToImages(const JobContext& ctx, const QString& path);

} // namespace kestrove
