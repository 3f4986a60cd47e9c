#pragma once

#include <QLayout>
#include <QList>
#include <QSize>

namespace kestrove {

// Where each child goes when children are laid left to right and wrapped into rows: a child
// starts a new row when it doesn't fit the width left (a child wider than the width sits alone
// on its row); the children of a row line up at their tops.
struct FlowPlace {
    int index;
    QPoint at;
};
QList<FlowPlace> flowRows(const QList<QSize>& children, int width, int spacing, int* height = nullptr);

// A layout that wraps its widgets into rows, for chips and other small buttons.
class FlowRow final : public QLayout {
public:
    explicit FlowRow(QWidget* parent = nullptr, int spacing = 8);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> hints() const;

    QList<QLayoutItem*> items_;
    int gap_;
};

} // namespace kestrove
