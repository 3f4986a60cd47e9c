#pragma once

#include "app/DropIntake.h"
#include "app/ShellPorts.h"
#include "core/Action.h"

#include <QWidget>

#include <optional>

class QMimeData;

namespace kestrove {

// The operation a drop on the dial asks of the drag's source, from what the source allows:
// copy when it may, else link; none when there is no action under the pointer. Never move:
// the source must not delete the user's files after the drop.
std::optional<Qt::DropAction> dropOperation(Qt::DropActions allowed, bool actionChosen);

// The dial panel's content: takes every mouse and drag event of the panel, so the drawing
// underneath never sees them. The drag moves the dial's selection; a drop on a chosen slice
// goes out as dropped, a click as clicked, and the panel passes them on. It never closes the
// dial itself.
class DropView final : public QWidget {
    Q_OBJECT

public:
    DropView(DialPort& dial, QWidget* parent);

Q_SIGNALS:
    // Readable content was dropped on the chosen slice, for the action it runs.
    void dropped(const DropContent& content, const Action& action);
    void clicked();
    // A drag came in; the data is the drag's only while it lasts, so connect directly.
    void dragEntered(const QMimeData& data);
    // The drag went away with the pointer at `point` (screen coordinates).
    void dragLeft(QPoint point);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Follows the pointer and answers the operation a drop here would get.
    std::optional<Qt::DropAction> follow(QDropEvent* event);

    DialPort& dial_;
};

} // namespace kestrove
