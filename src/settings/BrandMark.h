#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QLayout;
class QPainter;

namespace kestrove {

// The mark in the 18 by 18 space of the tray icon (x to the right, y downwards): an arch with
// a flat bottom, straight sides and a half circle on top, and two eyes cut out of it (filled
// with the even-odd rule).
QPainterPath brandMarkPath();

// Draws the tray mark, in the painter's current brush, into the 18 by 18 space of the
// painter's coordinates, with a dot at the top right when keep awake is on. False, and nothing
// drawn, when the painter is not active.
bool drawBrandMark(QPainter* painter, bool awake);

// The tray icon: the mark at the sizes panels ask for (16 to 64 pixels), in one colour. Panels
// don't tint icons the way a template image is tinted, so the caller picks a colour that
// reads on light and dark panels alike.
QIcon statusIcon(bool awake, const QColor& colour);

// The coloured mark of the app's own windows in `area`: a rounded square as large as fits,
// centred, with the arch and the eyes in the brand's colours.
void paintBrandMark(QPainter& painter, const QRectF& area);

// A view that shows the coloured mark at whatever size it is given.
class BrandMark final : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The header of the app's own windows: the coloured mark, 60 points square, beside the app's
// name in bold at `namePoints` with a grey line under it.
QLayout* brandHeader(QWidget* parent, double namePoints, const QString& detail);

} // namespace kestrove
