/*
 * Wraps layout items into rows. One function computes the places, and both the height query and
 * the final placement call it with the same size hints and gap, so the height reported for a width
 * matches the rows laid out at that width. The layout owns its items and deletes them by taking
 * the first until none is left.
 */
#include "editors/FlowRow.h"

#include <QWidget>

#include <algorithm>

namespace kestrove {

QList<FlowPlace> flowRows(const QList<QSize>& children, int width, int spacing, int* height)
{
    QList<FlowPlace> places;
    int x = 0, y = 0, rowHeight = 0;
    for (int i = 0; i < children.size(); ++i) {
        const QSize child = children[i];
        // The x > 0 test lets a child wider than the row stay at its start. With width 100 and
        // spacing 8, children 40, 40 and 30 wide start at 0, 48 and, since 96 + 30 exceeds 100, 0
        // again.
        if (x > 0 && x + child.width() > width) {
            y += rowHeight + spacing;
            rowHeight = 0;
            x = 0;
        }
        places << FlowPlace{i, QPoint(x, y)};
        rowHeight = std::max(rowHeight, child.height());
        x += child.width() + spacing;
    }
    if (height) *height = y + rowHeight;
    return places;
}

FlowRow::FlowRow(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowRow::addItem(QLayoutItem* item)
{
    items_ << item;
}

QLayoutItem* FlowRow::takeAt(int index)
{
    // Null past the end is what stops the destructor's loop.
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

QList<QSize> FlowRow::hints() const
{
    QList<QSize> sizes;
    for (QLayoutItem* item : items_) sizes << item->sizeHint();
    return sizes;
}

int FlowRow::heightForWidth(int width) const
{
    int height = 0;
    flowRows(hints(), width, gap_, &height);
    return height;
}

QSize FlowRow::sizeHint() const
{
    // Without a width given, a row as wide as a window's content.
    return {600, heightForWidth(600)};
}

QSize FlowRow::minimumSize() const
{
    QSize widest;
    for (QLayoutItem* item : items_) widest = widest.expandedTo(item->minimumSize());
    return widest;
}

void FlowRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QSize> sizes = hints();
    for (const FlowPlace& place : flowRows(sizes, rect.width(), gap_))
        items_[place.index]->setGeometry(QRect(rect.topLeft() + place.at, sizes[place.index]));
}

} // namespace kestrove
