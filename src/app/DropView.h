#pragma once

#include <QWidget>

#include <optional>

namespace kestrove {

class DialPanel;

// The operation a drop on the dial asks of the drag's source, from what the source allows:
// copy when it may, else link; none when there is no action under the pointer. Never move:
// the source must not delete the user's files after the drop.
std::optional<Qt::DropAction> dropOperation(Qt::DropActions allowed, bool actionChosen);

// The dial panel's content: takes every mouse and drag event of the panel, so the drawing
// underneath never sees them. The drag follows the dial's selection; a drop on a chosen slice
// goes out as the panel's dropped signal, a click as its clicked. It never closes the dial itself.
class DropView final : public QWidget {
    Q_OBJECT

public:
    explicit DropView(DialPanel& panel);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Follows the pointer and answers the operation a drop here would get.
    std::optional<Qt::DropAction> follow(QDropEvent* event);

    DialPanel& panel_;
};

} // namespace kestrove
