#pragma once

#include "editors/EditorFrame.h"
#include "privacy/PrivateDetails.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kestrove {

class FlowRow;

// The size a picture is shown at in the share-safely window: fitted into 700 × 500 points
// (small pictures enlarged), at least 160 × 60.
QSizeF safeFittedSize(QSize picture);
// A reduced copy for the live preview; the picture itself for a scale of 1 or a copy that
// would have no pixels.
QImage scaledCopy(const QImage& picture, double scale);
// Every kind among the boxes, in the kinds' order.
QList<PrivateKind> kindsPresent(const QList<PrivateSpot>& spots);
// A click on the picture at a unit point: the last box under it is the one it means; a box
// the user drew goes away, any other is shown or hidden. True when a box was affected.
bool clickBox(QList<PrivateSpot>& spots, QPointF point);

// The save job: each picture decoded afresh, covered at full size, written without any
// metadata but its colour profile, placed with " safe".
JobResult safeCopyJob(const JobContext& ctx, const QStringList& files, const QList<PrivateSpot>& spots);

class SafeCanvas;

// A picture whose private details are found and covered before it is shared. The search runs
// on a worker as soon as the window shows; chips show or hide whole kinds, a click one box, a
// drag adds a box of the user's own.
class SafeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 748;

    SafeView(QString url, QImage image, EditorHooks hooks, std::optional<QList<PrivateSpot>> spots = std::nullopt,
             QWidget* parent = nullptr);

    const std::optional<QList<PrivateSpot>>& spots() const { return spots_; }
    bool failed() const { return failed_; }
    const QImage& preview() const { return preview_; }
    const QImage& image() const { return image_; }
    QSizeF fittedSize() const { return safeFittedSize(image_.size()); }

    void setHidden(PrivateKind kind, bool hidden);
    void click(QPointF unitPoint);
    void addBox(const QRectF& unitRect);
    void copyPicture();
    void save();

    SafeCanvas* canvas() const { return canvas_; }
    QPushButton* chip(PrivateKind kind) const;
    QLabel* status() const { return status_; }
    QPushButton* copyButton() const { return copy_; }
    EditorButtons* buttons() const { return buttons_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startSearch();
    void searchFinished(QImage small, std::optional<QList<PrivateSpot>> found);
    void spotsChanged();
    void rebuildStatus();

    const QString url_;
    const QImage image_;
    const EditorHooks hooks_;
    std::optional<QList<PrivateSpot>> spots_;
    QImage small_;
    QImage preview_;
    bool failed_ = false;
    bool searching_ = false;
    SafeCanvas* canvas_;
    QWidget* chips_;
    FlowRow* flow_;
    QLabel* status_;
    QLabel* hint_;
    QPushButton* copy_;
    EditorButtons* buttons_;
};

// The picture with the boxes over it; it takes the clicks and drags.
class SafeCanvas final : public QWidget {
    Q_OBJECT

public:
    SafeCanvas(SafeView& view, QSize size);
    const std::optional<QRectF>& drawing() const { return drawing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SafeView& view_;
    QPointF start_;
    std::optional<QRectF> drawing_;
};

} // namespace kestrove
