/*
 * Paints the buttons and supplies the text styles that the clipboard widgets share. Both button
 * classes leave press and click handling to QAbstractButton and supply only their size and look,
 * so callers connect to its signals. Neither accepts keyboard focus, so a click leaves the focus
 * where it was.
 */
#include "clipboard/ClipWidgets.h"

#include "core/Colour.h"
#include "platform/desktop/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrove {

QColor secondaryText()
{
    return QColor(255, 255, 255, 150);
}

QFont panelFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font;
    // QFont takes whole pixels, so a fractional size is rounded: 12.5 becomes 13.
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(weight);
    return font;
}

ChipButton::ChipButton(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol)
{
    setText(title);
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ChipButton::setOn(bool on)
{
    if (on_ == on) return;
    on_ = on;
    update();
}

QSize ChipButton::sizeHint() const
{
    // The title is measured in the font paintEvent draws it with, so the two must change together
    // or the text no longer fits. A symbol chip is 16 + 28 = 44 wide.
    const int inner = symbol_.isEmpty() ? QFontMetrics(panelFont(13, QFont::DemiBold)).horizontalAdvance(text()) : 16;
    return {inner + 28, 28};
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (on_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(brandColour());
        // A radius of half the height, 14 for a chip 28 high, makes the ends full half circles.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    const QColor ink = on_ ? QColor(0, 0, 0, 217) : QColor(Qt::white);
    if (symbol_.isEmpty()) {
        painter.setPen(ink);
        painter.setFont(panelFont(13, QFont::DemiBold));
        painter.drawText(box, Qt::AlignCenter, text());
    } else {
        platform::drawSymbol(painter, box, symbol_, ink, 13 * platform::iconScale);
    }
}

SymbolButton::SymbolButton(const QString& symbol, const QString& label, QSize box, qreal pixelSize, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), box_(box), pixelSize_(pixelSize)
{
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(box);
    setFocusPolicy(Qt::NoFocus);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    platform::drawSymbol(painter, QRectF(rect()), symbol_, secondaryText(), pixelSize_);
}

} // namespace kestrove
