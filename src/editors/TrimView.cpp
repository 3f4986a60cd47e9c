/*
 * Lets the user pick a stretch of a video or sound file on a strip with two handles, plays that
 * stretch and hands the trim job to the save hook. TrimView holds the selection in seconds;
 * TrimStrip keeps only which handle is gripped and reads everything else from the view. A drag
 * goes from pixels to seconds to setFrom() or setTo(), which clamp the value, seek the preview and
 * refresh the labels, the save button and the strip. The player and the strip's pictures are first
 * asked for when the window shows.
 */
#include "editors/TrimView.h"

#include "core/Colour.h"
#include "core/Durations.h"
#include "core/Texts.h"
#include "editors/MediaSheet.h"
#include "editors/Player.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"
#include "tools/VideoTools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrove {

namespace {

// The strip is 592 pixels wide, so eight frames get 74 pixels each.
constexpr int kFilmstripFrames = 8;
constexpr int kEndWatchMs = 20;

QFont digits(const QFont& base, QFont::Weight weight)
{
    QFont font = base;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setWeight(weight);
    return font;
}

} // namespace

bool trimSavable(double from, double to, double duration)
{
    // The tolerance works in both tests. 0.3 - 0.2 comes out just under 0.1 in binary and still
    // counts as long enough, while a start within a millionth of 0 together with an end that close
    // to the duration counts as the whole file and can't be saved.
    return to - from >= kShortestTrim - kTimeTolerance && (from > kTimeTolerance || to < duration - kTimeTolerance);
}

TrimStrip::TrimStrip(TrimView& view) : QWidget(&view), view_(view)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::SizeHorCursor);
}

double TrimStrip::fromX() const
{
    // Seconds scale linearly to pixels: a start at 5 s of a 20 s file lies at 5 * 592 / 20 = 148.
    return view_.from() * kWidth / view_.duration();
}
double TrimStrip::toX() const
{
    // The end is never drawn left of the start, so the selection's width can't be negative.
    return std::max(view_.from(), view_.to()) * kWidth / view_.duration();
}
QRectF TrimStrip::startHandle() const
{
    return {fromX(), 0, double(kHandle), double(kHeight)};
}
QRectF TrimStrip::endHandle() const
{
    // Both handles lie inside the selection: the start handle begins at its left edge, the end
    // handle finishes at its right edge. At the full range neither leaves the strip.
    return {toX() - kHandle, 0, double(kHandle), double(kHeight)};
}
double TrimStrip::secondsAt(double x) const
{
    // The inverse of fromX(). It doesn't clamp, so a pointer left of the strip gives negative
    // seconds; setFrom() and setTo() bring the value into range.
    return x * view_.duration() / kWidth;
}

void TrimStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 8, 8);
    p.setClipPath(clip);
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(0.07);
    p.fillRect(rect(), tint);
    const QList<QImage>& frames = view_.frames();
    if (view_.isVideo()) {
        // Frames are added one by one, so the slots narrow as they arrive: one frame fills the
        // strip, two take 296 pixels each. The lower bound of 1 avoids a division by zero before
        // the first.
        const double each = double(kWidth) / std::max<qsizetype>(frames.size(), 1);
        for (qsizetype i = 0; i < frames.size(); ++i) {
            // Filled: the picture is scaled to cover its slot and cut to it.
            const QRectF slot(i * each, 0, each, kHeight);
            const QSizeF cover = QSizeF(frames[i].size()).scaled(slot.size(), Qt::KeepAspectRatioByExpanding);
            // The source is the centred part of the frame that the slot can show. A 160 × 90 frame
            // for a slot of 74 × 64 covers it at about 113.8 × 64, so about 104 of its 160 columns
            // are used, starting near column 28, and its full height.
            const QRectF source((frames[i].width() - frames[i].width() * slot.width() / cover.width()) / 2,
                                (frames[i].height() - frames[i].height() * slot.height() / cover.height()) / 2,
                                frames[i].width() * slot.width() / cover.width(),
                                frames[i].height() * slot.height() / cover.height());
            p.drawImage(slot, frames[i], source);
        }
    } else {
        QColor bar = palette().color(QPalette::WindowText);
        bar.setAlphaF(0.75);
        paintBars(p, QRectF(8, 0, kWidth - 16, kHeight), view_.bars(), 3, bar);
    }
    QColor shade = palette().color(QPalette::Window);
    shade.setAlphaF(0.72);
    p.fillRect(QRectF(0, 0, fromX(), kHeight), shade);
    p.fillRect(QRectF(toX(), 0, kWidth - toX(), kHeight), shade);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(brandColour(), 3));
    // The frame is moved in by half of its 3 pixel pen, so the stroke isn't cut off at the strip's
    // edge. A very short selection still gets a frame at least 8 pixels wide before that.
    p.drawRoundedRect(QRectF(fromX(), 0, std::max(toX() - fromX(), 8.0), kHeight).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
    for (const QRectF& handle : {startHandle(), endHandle()}) {
        p.setPen(Qt::NoPen);
        p.setBrush(brandColour());
        p.drawRoundedRect(handle, 5, 5);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(QRectF(handle.center().x() - 1, handle.center().y() - 10, 2, 20), 1, 1);
    }
}

void TrimStrip::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const auto reach = [](const QRectF& r) { return r.adjusted(-kReach, -kReach, kReach, kReach); };
    // The end handle is looked at first: with a short selection at the start the two overlap,
    // and only the end handle can then move the selection apart.
    if (reach(endHandle()).contains(at))
        grip_ = Grip::end;
    else if (reach(startHandle()).contains(at))
        grip_ = Grip::start;
    else
        grip_ = Grip::none;
    // A press counts as the first move: the gripped edge jumps to the pointer at once, without
    // waiting for a drag. grip_ must be set before this call.
    mouseMoveEvent(event);
}

void TrimStrip::mouseMoveEvent(QMouseEvent* event)
{
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, so x can be below 0
    // or beyond the strip's width.
    const double seconds = secondsAt(event->position().x());
    if (grip_ == Grip::start)
        view_.setFrom(seconds);
    else if (grip_ == Grip::end)
        view_.setTo(seconds);
}

void TrimStrip::mouseReleaseEvent(QMouseEvent*)
{
    grip_ = Grip::none;
}

TrimView::TrimView(QString url, double duration, bool isVideo, EditorHooks hooks, double from, double to,
                   QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      duration_(duration),
      isVideo_(isVideo),
      hooks_(std::move(hooks)),
      from_(from),
      to_(to == 0 ? duration : to)
{
    // An end of 0 stands for the whole file; set before anything can move a handle, so the
    // start never clamps against it.
    QVBoxLayout* column = editorColumn(*this, kWidth, 18);
    if (isVideo_) {
        // The preview starts without a player; showEvent() hands it one.
        preview_ = new Player(nullptr, this);
        preview_->setFixedSize(TrimStrip::kWidth, 333);
        column->addWidget(preview_, 0, Qt::AlignHCenter);
    }
    strip_ = new TrimStrip(*this);
    column->addWidget(strip_, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    range_ = new QLabel(this);
    range_->setFont(digits(font(), QFont::DemiBold));
    length_ = new QLabel(this);
    length_->setFont(digits(font(), QFont::Normal));
    length_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    play_ = new QPushButton(this);
    setSymbolLabel(*play_, localize("Play selection"), QStringLiteral("play.fill"));
    buttons_ = new EditorButtons(
        localize("Save a copy"), false, hooks_.close, [this] { save(); }, this);
    row->addWidget(range_);
    row->addWidget(length_);
    row->addWidget(play_);
    row->addWidget(buttons_, 1);
    column->addLayout(row);

    // The timer is only set up here. playSelection() starts it, and it runs just while a selection
    // is being played.
    endWatch_.setInterval(kEndWatchMs);
    connect(&endWatch_, &QTimer::timeout, this, [this] { stopAtEnd(); });
    connect(play_, &QPushButton::clicked, this, [this] { playSelection(); });
    refresh();
}

TrimView::~TrimView()
{
    // The player is first made in showEvent(), so it is null in a view that was never shown.
    if (player_) player_->stop();
}

void TrimView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window can be shown more than once; the player and the pictures are set up the first time
    // only.
    if (shown_) return;
    shown_ = true;
    // The player has to exist and be attached to the preview before seek(), which uses both.
    player_ = makePreviewPlayer(url_, this);
    if (preview_) preview_->setPlayer(player_);
    seek(from_); // the picture at the start of the selection, once loaded
    // Space plays the selection straight away.
    play_->setFocus();
    loadFrames();
    refresh();
}

void TrimView::loadFrames()
{
    if (isVideo_) {
        loadFilmstrip(this, url_, duration_, kFilmstripFrames, [this](const QImage& frame) {
            frames_ << frame;
            strip_->update();
        });
    } else {
        loadWaveform(this, url_, [this](const QList<double>& bars) {
            bars_ = bars;
            strip_->update();
        });
    }
}

void TrimView::setFrom(double seconds)
{
    // The start stays at least 0.1 s before the end: with the end at 10 s, a drag to 12 s stops at
    // 9.9 s. The watch is stopped as well, or a later tick could act on a playback the drag has
    // interrupted.
    from_ = std::min(std::max(seconds, 0.0), to_ - kShortestTrim);
    endWatch_.stop();
    seek(from_);
    refresh();
}

void TrimView::setTo(double seconds)
{
    // The mirror of setFrom(): the end is held within the duration and at least 0.1 s after the
    // start, so with the start at 3 s a drag to 1 s stops at 3.1 s.
    to_ = std::max(std::min(seconds, duration_), from_ + kShortestTrim);
    endWatch_.stop();
    seek(to_);
    refresh();
}

void TrimView::seek(double seconds)
{
    seekPlayer(player_, seconds);
    // Sound files have no preview widget, only the player.
    if (preview_) preview_->showFrameAt(seconds);
}

void TrimView::playSelection()
{
    if (!player_) return;
    // Playing begins at the start of the selection each time, wherever the player stood before.
    seekPlayer(player_, from_);
    player_->play();
    endWatch_.start();
}

void TrimView::stopAtEnd()
{
    // The player has no end marker of its own: its position is watched and it is stopped at
    // the end of the selection (or wherever it stopped by itself).
    if (!player_ || player_->playbackState() != QMediaPlayer::PlayingState) {
        endWatch_.stop();
        return;
    }
    // The player counts in milliseconds: an end of 2.5 s is reached at 2500. As the position is
    // only sampled, it may already be a little past the end; seek() brings it back there and
    // pauses.
    if (player_->position() >= qint64(to_ * 1000)) {
        endWatch_.stop();
        seek(to_);
    }
}

void TrimView::refresh()
{
    range_->setText(clockTextTenths(from_) + QStringLiteral(" – ") + clockTextTenths(to_));
    length_->setText(clockTextTenths(to_ - from_));
    buttons_->setSaveEnabled(trimSavable(from_, to_, duration_));
    strip_->update();
}

void TrimView::save()
{
    // The job captures copies of the file and the times, so moving a handle after saving doesn't
    // change the trim.
    const QString url = url_;
    const double from = from_, to = to_;
    hooks_.save([url, from, to](const JobContext& ctx) {
        JobResult result;
        try {
            const QString trimmed = trimMedia(ctx, url, QStringLiteral(" trimmed"), from, to);
            result.outputs << trimmed;
            result.before = fileSize(url);
            result.after = fileSize(trimmed);
        } catch (const std::exception& error) {
            result.failures << errorText(error);
        }
        return result;
    });
}

} // namespace kestrove
