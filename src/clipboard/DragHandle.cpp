/*
 * Tells a click from a file drag with one piece of state, the position of the left press. A
 * release while it is still set emits clicked; a move beyond the threshold clears it and starts
 * the drag with the files that exist at that moment.
 */
#include "clipboard/DragHandle.h"

#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace kestrove {

DragHandle::DragHandle(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::OpenHandCursor);
}

QPoint DragHandle::cascade(int index)
{
    // Position 3 gives 15 and position 4 or later gives 20, so the drag picture is at most 84 ×
    // 84.
    const int offset = std::min(index, 4) * 5;
    return {offset, offset};
}

void DragHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    down_ = event->position();
    event->accept();
}

void DragHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const bool click = down_.has_value();
    down_.reset();
    if (click) Q_EMIT clicked();
}

void DragHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!down_) return;
    const QPointF moved = event->position() - *down_;
    // The distance is taken from the press, not from the last move: (3, 2) is about 3.6 and may
    // still be a click, (3, 3) is about 4.2 and drags.
    if (std::hypot(moved.x(), moved.y()) <= 4) return;
    // From here on the press is a drag, and its release no click.
    down_.reset();
    QList<QUrl> existing;
    for (const QUrl& url : std::as_const(files))
        if (QFileInfo::exists(url.toLocalFile())) existing << url;
    // The press is already cleared here, so with no file left it ends as neither drag nor click.
    if (existing.isEmpty()) return;

    // One picture of the cascading icons, the first file's on top.
    static QFileIconProvider icons;
    const QPoint last = cascade(int(existing.size()) - 1);
    QPixmap picture(QSize(64, 64) + QSize(last.x(), last.y()));
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        for (qsizetype i = existing.size() - 1; i >= 0; --i)
            painter.drawPixmap(cascade(int(i)), icons.icon(QFileInfo(existing[i].toLocalFile())).pixmap(64, 64));
    }
    auto* offered = new QMimeData;
    offered->setUrls(existing);
    auto* drag = new QDrag(this);
    // The drag takes ownership of the MIME data.
    drag->setMimeData(offered);
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(32, 32));
    // Emitted first, because exec returns only when the drag is over.
    Q_EMIT dragStarted(existing);
    // The receiver decides; the shelf keeps its list whatever it does.
    drag->exec(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, Qt::CopyAction);
}

} // namespace kestrove
