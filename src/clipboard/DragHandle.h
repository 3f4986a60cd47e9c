#pragma once

#include <QList>
#include <QPoint>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace kestrove {

// What a press on a shelf thumbnail does: moved by more than 4 points it drags the files that
// still exist out as file URLs, which the receiving program copies, links or moves as it
// chooses; released without moving it is a click. It never moves the shelf itself.
class DragHandle final : public QWidget {
    Q_OBJECT
public:
    explicit DragHandle(QWidget* parent = nullptr);

    QList<QUrl> files;

    // Where the icon of the file at position i of a drag lies, from the drag's hot spot: 5
    // points further right and down per file, at most 20.
    static QPoint cascade(int index);

Q_SIGNALS:
    void clicked();
    // A drag began, with the files it offers.
    void dragStarted(const QList<QUrl>& offered);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPointF> down_;
};

} // namespace kestrove
