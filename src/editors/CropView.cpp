/*
 * Lets the user choose a crop over a reduced picture and, on save, hands over a job that crops the
 * file itself. The free functions do the geometry in unit coordinates, so one frame fits both the
 * screen and the full-size picture. The stage turns mouse moves into a proposed frame and only
 * signals it; the view stores it and sends it back through setArea(), which also refreshes the
 * texts. A chosen ratio is held by both view and stage, and the two must change together.
 */
#include "editors/CropView.h"

#include "core/Colour.h"
#include "core/Texts.h"
#include "tools/JobRunner.h"
#include "tools/VideoTools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

constexpr double kStageWidth = 680;
constexpr double kStageHeight = 440;
constexpr double kHandle = 18;
constexpr double kHandleReach = 34 / 2.0; // the handle and 8 points of margin around it
// Room around the picture, so that the handles on its corners are drawn whole.
constexpr int kHandleRoom = int(kHandle / 2) + 1;
// The slider moves in tenths of a degree.
constexpr int kSliderSteps = 10;

} // namespace

QSizeF cropDisplaySize(QSize picture)
{
    // An empty size would divide by zero below, so it gets the whole box.
    if (picture.width() < 1 || picture.height() < 1) return {kStageWidth, kStageHeight};
    // The smaller factor makes both sides fit: 4000 × 3000 allows 0.17 across and about 0.147
    // down, so it is shown about 587 × 440.
    const double scale = std::min(kStageWidth / picture.width(), kStageHeight / picture.height());
    return {picture.width() * scale, picture.height() * scale};
}

QRectF moveCrop(const QRectF& start, double tx, double ty)
{
    // The frame stops at the edge instead of shrinking: 0.5 wide at 0.3, moved by 0.4, it ends at
    // 0.5. The inner max keeps the upper bound from falling below 0, which std::clamp doesn't
    // allow.
    const double x = std::clamp(start.x() + tx, 0.0, std::max(0.0, 1 - start.width()));
    const double y = std::clamp(start.y() + ty, 0.0, std::max(0.0, 1 - start.height()));
    return {x, y, start.width(), start.height()};
}

QRectF dragCropCorner(bool right, bool bottom, const QRectF& start, double tx, double ty, double ratio,
                      double pictureWidth, double pictureHeight)
{
    // The room runs from the fixed opposite corner to the picture's edge on the dragged side.
    const double roomX = right ? 1 - start.left() : start.right();
    const double roomY = bottom ? 1 - start.top() : start.bottom();
    // A left handle grows the frame when it moves left, hence the minus; the same holds for a top
    // handle below.
    const double draggedWidth = std::max(right ? start.width() + tx : start.width() - tx, kSmallestCrop);
    const double draggedHeight = bottom ? start.height() + ty : start.height() - ty;
    double width = std::min(roomX, draggedWidth);
    double height = std::min(roomY, std::max(draggedHeight, kSmallestCrop));
    if (ratio > 0 && pictureHeight > 0) {
        // k turns a unit width into the unit height of the same shape. At 1:1 on 4000 × 3000 it is
        // 4/3: a width of 0.3 and a height of 0.4 are both 1200 pixels.
        const double k = (pictureWidth / pictureHeight) / ratio;
        // roomY / k is the width at which the height would fill its room. From here on the height
        // found from ty is dropped.
        width = std::min(roomY / k, width);
        height = k * width;
    }
    // Worked out from the final size, so that the opposite corner stays put even when the size was
    // limited.
    const double x = right ? start.left() : start.right() - width;
    const double y = bottom ? start.top() : start.bottom() - height;
    return {x, y, width, height};
}

QRectF applyCropRatio(const QRectF& rect, double ratio, QSize picture)
{
    if (ratio <= 0 || picture.height() < 1) return rect;
    const double aspect = double(picture.width()) / picture.height();
    // At least one side comes out as 1. For 1:1 on 4000 × 3000 the width is 0.75 and the height 1,
    // which puts the frame at x = 0.125.
    const double width = std::min(ratio / aspect, 1.0);
    const double height = std::min(aspect / ratio, 1.0);
    return {(1 - width) / 2, (1 - height) / 2, width, height};
}

QString cropSizeText(const QRectF& rect, QSize picture)
{
    const qint64 width = std::llround(rect.width() * picture.width());
    const qint64 height = std::llround(rect.height() * picture.height());
    return QString::number(width) + QStringLiteral(" × ") + QString::number(height);
}

CropStage::CropStage(QImage preview, QSize picture, QWidget* parent)
    : QWidget(parent), preview_(std::move(preview)), picture_(picture), display_(cropDisplaySize(picture))
{
    setFixedSize(sizeHint());
    // Qt then doesn't clear the widget before painting, so paintEvent() must cover all of it, the
    // margin included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

QSize CropStage::sizeHint() const
{
    // Rounded up so that a fractional picture size isn't cut off: 586.7 × 440 becomes 607 × 460
    // with 10 pixels of handle room on each side.
    return {int(std::ceil(display_.width())) + 2 * kHandleRoom, int(std::ceil(display_.height())) + 2 * kHandleRoom};
}

void CropStage::setArea(const CropArea& area)
{
    // No signal is sent from here, so the view can call this in answer to areaDragged without a
    // loop.
    area_ = area;
    update();
}

QRectF CropStage::frameRect() const
{
    const QRectF& r = area_.rect;
    return {kHandleRoom + r.x() * display_.width(), kHandleRoom + r.y() * display_.height(),
            r.width() * display_.width(), r.height() * display_.height()};
}

QPointF CropStage::cornerPoint(int index) const
{
    const QRectF frame = frameRect();
    // Odd indices are on the right, 2 and up at the bottom; mouseMoveEvent() decodes corner_ by
    // the same rule.
    return {index % 2 ? frame.right() : frame.left(), index >= 2 ? frame.bottom() : frame.top()};
}

const QPixmap& CropStage::shownPicture()
{
    // Scaled once to the size it is shown at, so that a drag repaints without resampling.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(display_.width() * dpr)), int(std::ceil(display_.height() * dpr)));
    // QPixmap::size() counts device pixels, so moving to a screen with another pixel ratio makes a
    // new copy.
    if (shown_.size() != pixels) {
        shown_ = QPixmap::fromImage(preview_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        shown_.setDevicePixelRatio(dpr);
    }
    return shown_;
}

void CropStage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRectF picture(QPointF(kHandleRoom, kHandleRoom), display_);
    p.setClipRect(picture);
    {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin goes to the picture's centre first, so that turning and scaling happen around
        // it. The clip set above stays upright and cuts off what turns out of the picture's box.
        p.translate(picture.center());
        p.rotate(area_.degrees);
        const double factor = straightenScale(picture_, area_.degrees);
        p.scale(factor, factor);
        p.drawPixmap(QRectF(-display_.width() / 2, -display_.height() / 2, display_.width(), display_.height()),
                     shownPicture(), QRectF());
        p.restore();
    }
    const QRectF frame = frameRect();
    QPainterPath shade;
    // The frame lies inside both rectangles, an even count, so only the area around it is
    // darkened.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(picture);
    shade.addRect(frame);
    p.fillPath(shade, QColor(0, 0, 0, 128));

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 115), 1));
    for (int i = 1; i <= 2; ++i) {
        const double x = frame.left() + frame.width() * i / 3;
        const double y = frame.top() + frame.height() * i / 3;
        p.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
        p.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // A pen 2 wide straddles its line; one pixel further in, the border stays inside the frame.
    p.drawRect(frame.adjusted(1, 1, -1, -1));
    p.setClipping(false); // the handles reach over the picture's edges
    for (int i = 0; i < 4; ++i) {
        const QPointF c = cornerPoint(i);
        const QRectF handle(c.x() - kHandle / 2, c.y() - kHandle / 2, kHandle, kHandle);
        p.setPen(Qt::NoPen);
        p.setBrush(brandColour());
        p.drawEllipse(handle);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(handle.adjusted(1, 1, -1, -1));
    }
}

void CropStage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    grip_ = Grip::none;
    // Handles lie over the frame's corners, so they are asked first; the last drawn is on top.
    for (int i = 3; i >= 0; --i) {
        const QPointF c = cornerPoint(i);
        // The reach is 17 pixels each way, so on a frame narrower than 34 the corners' reaches
        // overlap and the higher index wins.
        if (std::abs(at.x() - c.x()) <= kHandleReach && std::abs(at.y() - c.y()) <= kHandleReach) {
            grip_ = Grip::corner;
            corner_ = i;
            break;
        }
    }
    if (grip_ == Grip::none && frameRect().contains(at)) grip_ = Grip::frame;
    // Without a grip the moves that follow are ignored.
    if (grip_ == Grip::none) return;
    pressed_ = at;
    start_.reset();
    // Run with no shift yet, this records the starting frame and reports it once.
    mouseMoveEvent(event);
}

void CropStage::mouseMoveEvent(QMouseEvent* event)
{
    if (grip_ == Grip::none) return;
    // Each shift is measured from the press and applied to this frame, not to the last one. Limits
    // therefore don't add up: a pointer dragged past the edge and back finds the frame where it
    // left it.
    if (!start_) start_ = area_.rect;
    // Screen pixels become unit coordinates: 68 pixels on a picture shown 680 wide are 0.1.
    const double tx = (event->position().x() - pressed_.x()) / display_.width();
    const double ty = (event->position().y() - pressed_.y()) / display_.height();
    const QRectF next = grip_ == Grip::frame ? moveCrop(*start_, tx, ty)
                                             : dragCropCorner(corner_ % 2 == 1, corner_ >= 2, *start_, tx, ty, ratio_,
                                                              picture_.width(), picture_.height());
    // area_ stays unchanged here; the frame moves on screen only when the receiver calls
    // setArea().
    Q_EMIT areaDragged(next);
}

void CropStage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    grip_ = Grip::none;
    start_.reset();
}

const QList<double>& CropView::ratios()
{
    // The picker's index is used directly in this list, so its order must match the labels in the
    // constructor. 0 stands for free.
    static const QList<double> list{0, 1, 4.0 / 3, 16.0 / 9, 9.0 / 16};
    return list;
}

CropView::CropView(QString url, QImage preview, QSize picture, bool isVideo, EditorHooks hooks, CropArea area,
                   QWidget* parent)
    : QWidget(parent), url_(std::move(url)), picture_(picture), isVideo_(isVideo), hooks_(std::move(hooks)), area_(area)
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 18);
    stage_ = new CropStage(std::move(preview), picture_, this);
    // The room for the handles lies in the window's inset, so the picture keeps its width.
    auto* stageRow = new QVBoxLayout;
    // The column is 728 less two insets of 24, so 680 wide; a stage of 700 fits because these
    // margins give back 10 on each side.
    stageRow->setContentsMargins(-kHandleRoom, -kHandleRoom, -kHandleRoom, -kHandleRoom);
    stageRow->addWidget(stage_, 0, Qt::AlignHCenter);
    column->addLayout(stageRow);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(20);
    shapes_ = new SegmentedPicker(localize("Shape"),
                                  {localize("Free"), QStringLiteral("1:1"), QStringLiteral("4:3"),
                                   QStringLiteral("16:9"), QStringLiteral("9:16")},
                                  0, this);
    shapes_->setFixedWidth(300);
    controls->addWidget(shapes_);
    // For a video slider_ and angle_ stay null, so code that uses them has to check.
    if (isVideo_) {
        controls->addStretch(1);
    } else {
        auto* label = new QLabel(localize("Straighten"), this);
        slider_ = new QSlider(Qt::Horizontal, this);
        slider_->setRange(-15 * kSliderSteps, 15 * kSliderSteps);
        // Set before the signal is connected: the handler calls setArea(), which needs size_, and
        // that label doesn't exist yet.
        slider_->setValue(int(std::lround(area_.degrees * kSliderSteps)));
        slider_->setAccessibleName(label->text());
        label->setBuddy(slider_);
        angle_ = new QLabel(this);
        angle_->setFixedWidth(52);
        angle_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        controls->addWidget(label);
        controls->addWidget(slider_, 1);
        controls->addWidget(angle_);
        connect(slider_, &QSlider::valueChanged, this, [this](int value) {
            CropArea next = area_;
            next.degrees = double(value) / kSliderSteps;
            setArea(next);
        });
    }
    column->addLayout(controls);

    auto* bottom = new QHBoxLayout;
    size_ = new QLabel(this);
    size_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    bottom->addWidget(size_);
    buttons_ = new EditorButtons(
        localize("Save a copy"), true, hooks_.close, [this] { save(); }, this);
    bottom->addWidget(buttons_, 1);
    column->addLayout(bottom);

    connect(shapes_, &SegmentedPicker::chosen, this, &CropView::chooseRatio);
    connect(stage_, &CropStage::areaDragged, this, [this](const QRectF& rect) {
        CropArea next = area_;
        next.rect = rect;
        setArea(next);
    });
    // Comes last because it writes to the stage and the labels; it shows the area passed in.
    setArea(area_);
}

QString CropView::sizeText() const
{
    return size_->text();
}

void CropView::setArea(const CropArea& area)
{
    // Changes to the area after construction go through here, which keeps the stage, the texts and
    // what save() reads in step.
    area_ = area;
    stage_->setArea(area_);
    size_->setText(cropSizeText(area_.rect, picture_));
    if (angle_) angle_->setText(QString::asprintf("%.1f°", area_.degrees));
}

void CropView::chooseRatio(int index)
{
    if (index < 0 || index >= ratios().size()) return;
    // Needed for callers other than the picker; it sends no signal, so this method isn't entered
    // again.
    shapes_->setCurrent(index);
    // Only a change of shape rewrites the area: choosing the shown one again keeps the frame.
    if (ratios()[index] == ratio_) return;
    ratio_ = ratios()[index];
    // The stage needs the ratio too, for the corner drags that follow.
    stage_->setRatio(ratio_);
    CropArea next = area_;
    next.rect = applyCropRatio(area_.rect, ratio_, picture_);
    setArea(next);
}

void CropView::save()
{
    // The work holds copies because the save hook closes the editor right after handing it over. A
    // video gets only the rectangle, not the angle.
    hooks_.save([url = url_, isVideo = isVideo_, area = area_](const JobContext& ctx) {
        return runEach({url}, [&](const QString& file) {
            return isVideo ? cropVideo(ctx, file, area.rect) : cropImage(ctx, file, area);
        });
    });
}

} // namespace kestrove
