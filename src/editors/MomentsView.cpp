/*
 * Lets the user pick moments of a video or sound and saves them as still pictures or as cut
 * points. Slider moves go through scrub(), which seeks the player; during playback a timer runs
 * the other way, copying the player's position to the slider. Both keep the playhead in now_,
 * which addMoment() puts into the list. Changes to that list rebuild the chips and refresh the
 * clock, buttons and markers. The player exists only from the first show, so code that can run
 * earlier has to cope without one.
 */
#include "editors/MomentsView.h"

#include "core/Colour.h"
#include "core/Durations.h"
#include "core/Format.h"
#include "core/Texts.h"
#include "editors/FlowRow.h"
#include "editors/MediaSheet.h"
#include "editors/Player.h"
#include "tools/Moments.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

// Seconds a cut must keep from either end of the file.
constexpr double kCutMargin = 0.1;
constexpr double kTolerance = 1e-6;
constexpr int kFollowMs = 100;

QFont digits(const QFont& base, QFont::Weight weight)
{
    QFont font = base;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setWeight(weight);
    return font;
}

// The bars of the sound, when there is no picture to show.
class Waveform final : public QWidget {
public:
    Waveform(const QList<double>& bars, QWidget* parent) : QWidget(parent), bars_(bars)
    {
        setFixedSize(MomentsView::kStrip, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor bar = palette().color(QPalette::WindowText);
        bar.setAlphaF(0.7);
        paintBars(p, rect(), bars_, 3, bar);
    }

private:
    // A reference to the view's own list: bars that arrive from the worker later need only an
    // update() to be painted.
    const QList<double>& bars_;
};

// The markers of the moments, drawn over the scrubber without taking its clicks.
class Markers final : public QWidget {
public:
    Markers(const MomentsView& view, QWidget* parent) : QWidget(parent), view_(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(brandColour());
        // Shifted left by half its width of 3, so the marker is centred on its moment.
        for (double x : view_.markerOffsets()) p.drawRoundedRect(QRectF(x - 1.5, 0, 3, 26), 1.5, 1.5);
    }

private:
    const MomentsView& view_;
};

} // namespace

bool cutAllowed(double now, double duration)
{
    // In a 10-second file cuts are allowed from 0.1 to 9.9 s; a file of 0.15 s allows none. The
    // tolerance keeps rounding in the subtraction from refusing a playhead exactly on a limit.
    return now >= kCutMargin - kTolerance && now <= duration - kCutMargin + kTolerance;
}

QList<double> withMoment(QList<double> times, double moment)
{
    // Only an exactly equal time counts as a duplicate. The list then comes back unchanged, which
    // is how addMoment() sees that there is nothing to redraw.
    if (times.contains(moment)) return times;
    times.append(moment);
    std::sort(times.begin(), times.end());
    return times;
}

MomentsView::MomentsView(QString url, bool isVideo, bool frames, EditorHooks hooks, double duration,
                         QList<double> times, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      duration_(duration),
      isVideo_(isVideo),
      frames_(frames),
      hooks_(std::move(hooks)),
      times_(std::move(times))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);
    if (isVideo_) {
        preview_ = new Player(nullptr, this);
        preview_->setFixedSize(kStrip, 333);
        column->addWidget(preview_);
    } else {
        waveform_ = new Waveform(bars_, this);
        column->addWidget(waveform_);
    }

    auto* scrubArea = new QWidget(this);
    scrubArea->setFixedSize(kStrip, 26);
    slider_ = new QSlider(Qt::Horizontal, scrubArea);
    slider_->setGeometry(0, 0, kStrip, 26);
    // The slider counts whole milliseconds, while the playhead and the moments are seconds.
    slider_->setRange(0, int(std::llround(duration_ * 1000)));
    slider_->setAccessibleName(localize("Moment"));
    markers_ = new Markers(*this, scrubArea);
    markers_->setGeometry(0, 0, kStrip, 26);
    markers_->raise();
    column->addWidget(scrubArea);

    auto* row = new QHBoxLayout;
    clock_ = new QLabel(this);
    clock_->setFont(digits(font(), QFont::DemiBold));
    add_ = new QPushButton(this);
    if (frames_)
        setSymbolLabel(*add_, localize("Keep this frame"), QStringLiteral("camera"));
    else
        setSymbolLabel(*add_, localize("Cut here"), QStringLiteral("scissors"));
    play_ = new QPushButton(this);
    row->addWidget(clock_);
    row->addWidget(add_);
    row->addWidget(play_);
    row->addStretch(1);
    column->addLayout(row);

    chipArea_ = new QWidget(this);
    chipRow_ = new FlowRow(chipArea_, 8);
    chipRow_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chipArea_);

    buttons_ = new EditorButtons(
        QString(), false, hooks_.close, [this] { save(); }, this);
    column->addWidget(buttons_);

    connect(slider_, &QSlider::valueChanged, this, [this](int ms) {
        // The end of the slider is the end of the file, whatever the rounding to milliseconds.
        scrub(ms >= slider_->maximum() ? duration_ : std::min(ms / 1000.0, duration_));
    });
    connect(add_, &QPushButton::clicked, this, [this] { addMoment(); });
    connect(play_, &QPushButton::clicked, this, [this] { togglePlayback(); });
    follow_.setInterval(kFollowMs);
    connect(&follow_, &QTimer::timeout, this, [this] { followPlayer(); });
    rebuildChips();
    refresh();
}

MomentsView::~MomentsView()
{
    // Stopped while the members still exist, because a change of playback state calls refresh(),
    // which uses them.
    if (player_) player_->stop();
}

void MomentsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows keep the player, playhead and waveform of the first.
    if (shown_) return;
    shown_ = true;
    player_ = makePreviewPlayer(url_, this);
    if (preview_) preview_->setPlayer(player_);
    seekPlayer(player_, now_); // the picture at the playhead, once loaded
    if (preview_) preview_->showFrameAt(now_);
    // Playback can also stop by itself, as at the end of the file, and the Play button's text has
    // to follow.
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { refresh(); });
    follow_.start();
    if (!isVideo_) {
        loadWaveform(this, url_, [this](const QList<double>& bars) {
            bars_ = bars;
            if (waveform_) waveform_->update();
        });
    }
}

QList<double> MomentsView::markerOffsets() const
{
    QList<double> offsets;
    // A moment at 5 s of a 20-second file lies a quarter of the way along the strip.
    for (double t : times_) offsets << t * kStrip / duration_;
    return offsets;
}

void MomentsView::scrub(double seconds)
{
    now_ = seconds;
    // Without the blocker, setting the slider would call scrub() again with the time rounded to
    // milliseconds: 1.2345678 s would become 1.235 s.
    if (const int ms = int(std::llround(seconds * 1000)); slider_->value() != ms) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(ms);
    }
    seekPlayer(player_, seconds);
    if (preview_) preview_->showFrameAt(seconds);
    refresh();
}

void MomentsView::followPlayer()
{
    if (!isPlaying(player_)) return;
    now_ = std::min(player_->position() / 1000.0, duration_);
    // An unblocked change would reach scrub(), whose seek pauses the player, so playback would
    // halt at the first tick.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::llround(now_ * 1000)));
    refresh();
}

void MomentsView::addMoment()
{
    const QList<double> next = withMoment(times_, now_);
    if (next == times_) return;
    times_ = next;
    rebuildChips();
    refresh();
}

void MomentsView::removeMoment(double seconds)
{
    // Exact comparison is enough, since each chip passes back the very value it was built from.
    times_.removeAll(seconds);
    rebuildChips();
    refresh();
}

void MomentsView::togglePlayback()
{
    if (!player_) return;
    if (isPlaying(player_))
        player_->pause();
    else
        player_->play();
}

void MomentsView::rebuildChips()
{
    for (QPushButton* chip : std::as_const(chips_)) {
        chipRow_->removeWidget(chip);
        chip->hide();
        // Deletion waits for the event loop because a chip's own click leads here through
        // removeMoment(); deleting it at once would destroy the button while it is still sending
        // its signal. Until then it is out of the layout and hidden.
        chip->deleteLater();
    }
    chips_.clear();
    for (double t : std::as_const(times_)) {
        auto* chip = new QPushButton(chipArea_);
        setSymbolLabel(*chip, clockTextTenths(t), QStringLiteral("xmark"));
        chip->setFont(digits(font(), QFont::Normal));
        chip->setAccessibleName(localize("Delete") + QLatin1Char(' ') + clockTextTenths(t));
        connect(chip, &QPushButton::clicked, this, [this, t] { removeMoment(t); });
        chipRow_->addWidget(chip);
        chips_ << chip;
    }
    // Hidden when empty, so the column keeps no room for it.
    chipArea_->setVisible(!chips_.isEmpty());
    markers_->update();
}

void MomentsView::refresh()
{
    clock_->setText(clockTextTenths(now_));
    // A frame can be kept anywhere, even at the very start or end; only cuts need the margin.
    add_->setEnabled(frames_ || cutAllowed(now_, duration_));
    play_->setText(isPlaying(player_) ? localize("Pause") : localize("Play"));
    // Two kept frames give two pictures, but two cuts give three parts.
    const qsizetype count = frames_ ? times_.size() : times_.size() + 1;
    buttons_->saveButton()->setText(frames_ ? format(localize("Save %d pictures"), count)
                                            : format(localize("Save %d parts"), count));
    buttons_->setSaveEnabled(!times_.isEmpty());
    markers_->update();
}

void MomentsView::save()
{
    // The job carries its own copies of the path, moments and mode, so it doesn't depend on the
    // view still being there or on later edits.
    hooks_.save([url = url_, times = times_, frames = frames_](const JobContext& ctx) {
        return frames ? extractFrames(ctx, url, times) : cutMedia(ctx, url, times);
    });
}

} // namespace kestrove
