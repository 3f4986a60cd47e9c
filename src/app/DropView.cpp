/*
 * Turns Qt's drag events into dial selection and signals. Each move and drop first hands the
 * pointer to the dial, then asks which action is chosen; that and the source's allowed operations
 * decide between copy, link and refusal. A drop's data is read inside its own event, then leaves
 * as one signal together with the action.
 */
#include "app/DropView.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace kestrove {

std::optional<Qt::DropAction> dropOperation(Qt::DropActions allowed, bool actionChosen)
{
    if (!actionChosen) return std::nullopt;
    if (allowed & Qt::CopyAction) return Qt::CopyAction;
    if (allowed & Qt::LinkAction) return Qt::LinkAction;
    // A source that allows only move ends here, so its drag is refused even over a chosen slice.
    return std::nullopt;
}

DropView::DropView(DialPort& dial, QWidget* parent) : QWidget(parent), dial_(dial)
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

std::optional<Qt::DropAction> DropView::follow(QDropEvent* event)
{
    // The dial must get the new position before it is asked for its action, or the answer could
    // belong to the previous event's position.
    dial_.trackPointer(mapToGlobal(event->position()).toPoint());
    return dropOperation(event->possibleActions(), dial_.chosenAction().has_value());
}

void DropView::dragEnterEvent(QDragEnterEvent* event)
{
    Q_EMIT dragEntered(*event->mimeData());
    // Taken whatever lies under the pointer, so that the moves that follow keep coming; each
    // move then says whether a drop there would be taken.
    if (!dropOperation(event->possibleActions(), true)) {
        event->ignore();
        return;
    }
    follow(event);
    event->setDropAction(*dropOperation(event->possibleActions(), true));
    event->accept();
}

void DropView::dragMoveEvent(QDragMoveEvent* event)
{
    if (const auto operation = follow(event)) {
        event->setDropAction(*operation);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    // A leave event carries no position, so the cursor is asked, already in screen coordinates.
    Q_EMIT dragLeft(QCursor::pos());
}

void DropView::dropEvent(QDropEvent* event)
{
    const auto operation = follow(event);
    // Read after follow, so this is the action under the drop point itself.
    const auto action = dial_.chosenAction();
    if (!operation || !action) {
        event->ignore();
        return;
    }
    const std::optional<DropContent> content = readDropContent(*event->mimeData());
    if (!content) {
        event->ignore(); // nothing readable arrived
        return;
    }
    Q_EMIT dropped(*content, *action);
    event->setDropAction(*operation);
    event->accept();
}

void DropView::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would go on to the parent widget.
    event->accept();
    Q_EMIT clicked();
}

} // namespace kestrove
