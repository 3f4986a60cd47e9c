#pragma once

#include "editors/EditorFrame.h"
#include "tools/PictureEdits.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <optional>

class QLabel;
class QSlider;

namespace kestrove {

class SegmentedPicker;

// The crop frame's geometry, in unit coordinates of the upright picture (origin top-left).
// The smallest crop side a corner drag leaves.
inline constexpr double kSmallestCrop = 0.04;
// The box the picture is fitted into on screen (a small picture is enlarged to it).
QSizeF cropDisplaySize(QSize picture);
// The frame moved by (tx, ty), kept inside the picture, its size unchanged.
QRectF moveCrop(const QRectF& start, double tx, double ty);
// The frame with one corner dragged by (tx, ty) and the opposite corner fixed, kept inside the
// picture and no smaller than kSmallestCrop; with a ratio (width over height in pixels) the
// width decides and the height follows.
QRectF dragCropCorner(bool right, bool bottom, const QRectF& start, double tx, double ty, double ratio,
                      double pictureWidth, double pictureHeight);
// The largest centred frame of the ratio; a ratio of 0 (free) leaves `rect` as it is.
QRectF applyCropRatio(const QRectF& rect, double ratio, QSize picture);
// "4000 × 3000": the crop's size in pixels.
QString cropSizeText(const QRectF& rect, QSize picture);

// The picture with the crop frame over it.
class CropStage final : public QWidget {
    Q_OBJECT

public:
    CropStage(QImage preview, QSize picture, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void setArea(const CropArea& area);
    void setRatio(double ratio) { ratio_ = ratio; }
    // Where corner `index` (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) is drawn.
    QPointF cornerPoint(int index) const;
    QRectF frameRect() const;

Q_SIGNALS:
    void areaDragged(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Grip { none, frame, corner };
    const QPixmap& shownPicture();

    const QImage preview_;
    const QSize picture_;
    const QSizeF display_;
    QPixmap shown_;
    CropArea area_;
    double ratio_ = 0;
    Grip grip_ = Grip::none;
    int corner_ = 0;
    QPointF pressed_;
    std::optional<QRectF> start_;
};

// Crops one picture, or a video by its first frame.
class CropView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 728;
    // The ratios of the shape picker, in its order: free, 1:1, 4:3, 16:9, 9:16.
    static const QList<double>& ratios();

    // `preview` is a reduced copy of the upright picture whose full size is `picture`.
    CropView(QString url, QImage preview, QSize picture, bool isVideo, EditorHooks hooks, CropArea area = {},
             QWidget* parent = nullptr);

    const CropArea& area() const { return area_; }
    double ratio() const { return ratio_; }
    QString sizeText() const;
    CropStage* stage() const { return stage_; }
    SegmentedPicker* shapePicker() const { return shapes_; }
    QSlider* straightenSlider() const { return slider_; }
    EditorButtons* buttons() const { return buttons_; }

    void chooseRatio(int index);
    void save();

private:
    void setArea(const CropArea& area);

    const QString url_;
    const QSize picture_;
    const bool isVideo_;
    const EditorHooks hooks_;
    CropArea area_;
    double ratio_ = 0;
    CropStage* stage_;
    SegmentedPicker* shapes_;
    QSlider* slider_ = nullptr;
    QLabel* angle_ = nullptr;
    QLabel* size_;
    EditorButtons* buttons_;
};

} // namespace kestrove
