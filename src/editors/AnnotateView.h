#pragma once

#include "editors/EditorFrame.h"
#include "tools/Marks.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kestrove {

class SegmentedPicker;

// The six colours offered for marks, in order.
const QStringList& markPalette();
// The canvas size of a picture: it fits 760 by 500, enlarged when smaller.
QSizeF annotateCanvasSize(QSize picture);
// A canvas point as a unit point of the picture, each coordinate kept within 0 to 1.
QPointF unitPoint(QPointF point, QSizeF canvas);
// Puts the picture on the clipboard as a PNG (and as a picture for programs that take one).
// Any thread: the clipboard itself is written on the main thread.
void putPictureOnClipboard(const QImage& picture);

// The drawing surface: the picture and the marks over it.
class AnnotateCanvas final : public QWidget {
    Q_OBJECT

public:
    AnnotateCanvas(QImage preview, QSize picture, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSizeF canvasSize() const { return canvas_; }
    void setMarks(const QList<Mark>* marks, const std::optional<Mark>* live);

Q_SIGNALS:
    void dragChanged(QPointF pressed, QPointF current);
    void dragEnded(QPointF pressed, QPointF current);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QImage preview_;
    const QSizeF canvas_;
    QPixmap shown_;
    const QList<Mark>* marks_ = nullptr;
    const std::optional<Mark>* live_ = nullptr;
    std::optional<QPointF> pressed_;
};

// Draws arrows, circles, boxes, pen strokes and texts over one picture.
class AnnotateView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 808;

    // `preview` is a reduced copy of the upright picture whose full size is `picture`; the
    // saved copy and the copied picture are drawn from the file at full size.
    AnnotateView(QString url, QImage preview, QSize picture, EditorHooks hooks, QList<Mark> marks = {},
                 QWidget* parent = nullptr);

    const QList<Mark>& marks() const { return marks_; }
    const std::optional<Mark>& live() const { return live_; }
    Mark::Tool tool() const { return tool_; }
    const QString& colour() const { return colour_; }

    void chooseTool(Mark::Tool tool);
    void chooseColour(const QString& colour);
    void dragChanged(QPointF pressed, QPointF current);
    void dragEnded(QPointF pressed, QPointF current);
    void undo();
    void copyPicture();
    void save();

    AnnotateCanvas* canvas() const { return canvas_; }
    SegmentedPicker* toolPicker() const { return tools_; }
    QList<Swatch*> swatches() const { return swatches_; }
    QLineEdit* wordsField() const { return words_; }
    QPushButton* undoButton() const { return undo_; }
    QPushButton* copyButton() const { return copy_; }
    EditorButtons* buttons() const { return buttons_; }

private:
    void refresh();

    const QString url_;
    const QSize picture_;
    const EditorHooks hooks_;
    QList<Mark> marks_;
    Mark::Tool tool_ = Mark::Tool::arrow;
    QString colour_;
    std::optional<Mark> live_;
    SegmentedPicker* tools_;
    QList<Swatch*> swatches_;
    QPushButton* undo_;
    QLineEdit* words_;
    AnnotateCanvas* canvas_;
    QPushButton* copy_;
    EditorButtons* buttons_;
};

} // namespace kestrove
