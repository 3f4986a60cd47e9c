#pragma once

#include "privacy/Signature.h"
#include "tools/JobContext.h"

#include <QColor>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QUuid>

#include <variant>

class QPainter;

namespace kestrove {

// What the signing window places on a page: the stored signature, a line of text (the date is
// one too) or a tick. The box's top-left corner is a fraction of the page's width and height
// from its top-left corner; its height a fraction of the page's WIDTH, so an item keeps its size
// against the width whatever the page's shape.
struct SignItem {
    struct Tick {
        friend bool operator==(const Tick&, const Tick&) = default;
    };
    using Content = std::variant<Signature, QString, Tick>;

    QUuid id = QUuid::createUuid();
    Content content;
    int page = 0;
    QPointF origin;
    double height = 0.05;
    friend bool operator==(const SignItem&, const SignItem&) = default;
};

// The ink of every stroked item.
QColor signatureInk();
// The colour texts are filled with.
QColor signTextColour();

// An item's shape on a page W wide and H high (origin top left, y down), in the caller's units.
struct ItemPath {
    QPainterPath path;
    double lineWidth = 0; // 0 for a filled path
    bool filled = false;
};
ItemPath itemPath(const SignItem& item, double pageWidth, double pageHeight);
// The box the item takes on the page, in the same units.
QRectF itemBox(const SignItem& item, double pageWidth, double pageHeight);
// A signature's strokes placed in its box, made smooth.
QPainterPath signaturePath(const QList<QList<QPointF>>& strokes, const QRectF& box);
// Draws the item as it is stamped: texts filled, everything else stroked with round ends.
void paintItem(QPainter& painter, const SignItem& item, double pageWidth, double pageHeight);

// The items of each page, in the order given.
QMap<int, QList<SignItem>> itemsByPage(const QList<SignItem>& items);

// A signed copy of the PDF beside it (" signed"). Each page with items keeps its own content,
// links, form fields and annotations; the items are laid over it as vector drawing, upright as
// the page is shown. Items on pages the PDF lacks are left out. Throws "This file can't be
// read", "This PDF is locked" or "The result couldn't be saved".
QString signPDF(const JobContext& ctx, const QString& pdf, const QList<SignItem>& items);

} // namespace kestrove
