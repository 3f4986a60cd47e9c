#pragma once

#include "tools/JobContext.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

class QPainter;

namespace kestrove {

// One annotation of the annotate editor.
struct Mark {
    enum class Tool { arrow, circle, box, pen, text };
    QUuid id = QUuid::createUuid();
    Tool tool = Tool::pen;
    QList<QPointF> points; // unit coordinates of the picture: 0 to 1 across and down, origin top-left
    QString text;          // the words of a text mark
    QString colour;        // hex, such as "#E5341A"
};

QString markToolTitle(Mark::Tool tool); // "Arrow", "Circle", "Box", "Pen", "Text", localized

// Draws one mark on a painter whose origin is the picture's top-left corner (y down), the unit
// points multiplied by the canvas size. Line width, arrow head and text height follow the
// longer side, so a preview shows the proportions of the saved picture. A mark without points
// draws nothing.
void drawMark(QPainter& painter, double width, double height, const Mark& mark);

// The picture with the marks drawn over it in list order. Throws "This file can't be read".
QImage renderMarks(const QImage& image, const QList<Mark>& marks);

// The backdrop editor's settings.
struct Backdrop {
    QStringList colours;  // one: flat; more: a gradient from the top-left to the bottom-right corner
    double margin = 0.08; // the border as a fraction of the picture's longer side
    double corner = 0.03; // the picture's corner radius as a fraction of its longer side
    bool shadow = true;
    friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

// The seven colour lists the backdrop editor offers, in order.
const QList<QStringList>& backdropPresets();

// The picture on its backdrop, with rounded corners and a shadow. A picture with see-through
// pixels keeps its own shape: no card behind it and no rounding, the shadow follows it.
QImage renderBackdrop(const QImage& image, const Backdrop& backdrop);

// The collage editor's settings.
struct Collage {
    int columns = 2;
    double gap = 0.015; // between and around the cells, as a fraction of the width
    double ratio = 1.5; // width over height
    QString background = QStringLiteral("#FFFFFF");
    friend bool operator==(const Collage&, const Collage&) = default;
};

// The cells of `count` pictures in unit coordinates (origin top-left): full rows of `columns`,
// a shorter last row whose cells are wider, gaps equal in pixels across and down.
QList<QRectF> collageCells(int count, int columns, double gap, double ratio);

// The pictures laid out in their cells, each covering its cell (cut, never stretched).
// Throws "This file can't be read" for no pictures.
QImage renderCollage(const QList<QImage>& images, const Collage& collage, int width);

// The collage of the pictures, 3000 px wide, as a JPEG named after the first with " collage".
QString makeCollage(const JobContext& ctx, const QStringList& paths, const Collage& collage);

} // namespace kestrove
