/*
 * Shows what a media player plays, with a decoded still standing in while a paused player is being
 * dragged. The player's signals drive the button and slider, and the user's input goes back to the
 * player. Moving the slider while not playing also asks `showFrameAt` for a picture, which a
 * worker decodes and the finished handler swaps in for the video. `wanted_` and `decoding_` tie
 * these steps together and are touched on the widget's own thread. Playing, or changing the
 * player, drops the still.
 */
#include "editors/Player.h"

#include "editors/EditorFrame.h"
#include "tools/Moments.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

namespace kestrove {

namespace {

// A picture fitted on black, as the video view shows a frame.
class Still final : public QWidget {
public:
    // Ignored size hints leave the size to the layout, so the still fills the place the video had.
    explicit Still(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored); }

    void setPicture(QImage picture)
    {
        picture_ = std::move(picture);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (picture_.isNull()) return;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 1920 by 1080 picture in a 400 by 300 widget becomes 400 by 225, centred with 37.5 of
        // black above and below.
        QRectF fitted(QPointF(), QSizeF(picture_.size()).scaled(size(), Qt::KeepAspectRatio));
        fitted.moveCenter(QRectF(rect()).center());
        p.drawImage(fitted, picture_);
    }

private:
    QImage picture_;
};

} // namespace

Player::Player(QMediaPlayer* player, QWidget* parent)
    : QWidget(parent),
      video_(new QVideoWidget(this)),
      play_(new QPushButton(this)),
      position_(new QSlider(Qt::Horizontal, this)),
      still_(new Still(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(video_, 1);
    // In the video's place, never over it: the video is a window of its own and would cover it.
    column->addWidget(still_, 1);
    still_->hide();
    auto* controls = new QHBoxLayout;
    controls->addWidget(play_);
    controls->addWidget(position_, 1);
    column->addLayout(controls);
    play_->setFlat(true);
    connect(play_, &QPushButton::clicked, this, [this] {
        if (!player_) return;
        if (player_->playbackState() == QMediaPlayer::PlayingState)
            player_->pause();
        else
            player_->play();
    });
    // `sliderMoved` comes from the user's drag and not from `setValue`, so following the playback
    // position does not seek the player again.
    connect(position_, &QSlider::sliderMoved, this, [this](int ms) {
        if (!player_) return;
        player_->setPosition(ms);
        if (player_->playbackState() != QMediaPlayer::PlayingState) showFrameAt(ms / 1000.0);
    });
    setPlayer(player);
}

void Player::setPlayer(QMediaPlayer* player)
{
    // `started_` lets the constructor's first call through even with a null player, which would
    // otherwise equal the empty `player_` and leave the controls without icon and state.
    if (started_ && player == player_.data()) return;
    started_ = true;
    for (const auto& link : links_) disconnect(link);
    links_.clear();
    dropStill();
    // The old player gives up the video view only if it still draws there; an output it was given
    // elsewhere is left alone.
    if (player_ && player_ != player && player_->videoOutput() == video_) player_->setVideoOutput(nullptr);
    player_ = player;
    connectPlayer();
    showState();
}

void Player::connectPlayer()
{
    if (!player_) return;
    player_->setVideoOutput(video_);
    links_ << connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        // Playing, the video paints its own frames.
        if (state == QMediaPlayer::PlayingState) dropStill();
        showState();
    });
    links_ << connect(player_, &QMediaPlayer::durationChanged, this,
                      [this](qint64 ms) { position_->setRange(0, int(std::min<qint64>(ms, INT_MAX))); });
    links_ << connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        // While the user holds the handle, playback must not pull it away. Positions are cut to
        // `INT_MAX` milliseconds, since the slider counts in int.
        if (!position_->isSliderDown()) position_->setValue(int(std::min<qint64>(ms, INT_MAX)));
    });
    // Qt clears the `QPointer` before it emits `destroyed`, so `showState` already sees no player
    // and disables the controls.
    links_ << connect(player_, &QObject::destroyed, this, [this] {
        links_.clear();
        showState();
    });
}

void Player::showFrameAt(double seconds)
{
    if (!player_ || !player_->source().isLocalFile()) return;
    // Negative means that no still is wanted, so a time before the start becomes 0.
    wanted_ = std::max(seconds, 0.0);
    if (!decoding_) decodeStill();
}

void Player::decodeStill()
{
    // One picture is decoded at a time; a drag that seeks faster than that gets the picture of
    // where it is when the last one is done.
    decoding_ = true;
    const QString file = player_->source().toLocalFile();
    const double seconds = wanted_;
    // In device pixels, so that the still is sharp on a dense screen: a 400 by 300 view at ratio 2
    // asks for 800 by 600.
    const QSize within = video_->size() * devicePixelRatioF();
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, file, seconds] {
        watcher->deleteLater();
        decoding_ = false;
        // `dropStill` ran during the decoding, or the player is gone: the picture is too late and
        // is thrown away.
        if (wanted_ < 0 || !player_) return;
        const bool same = player_->source().toLocalFile() == file;
        if (const QImage picture = watcher->result(); same && !picture.isNull()) {
            static_cast<Still*>(still_)->setPicture(picture);
            video_->hide();
            still_->show();
        }
        // If a drag asks for 1, 2 and 3 seconds while the first is decoded, 1 is shown, then 3 is
        // decoded and 2 is skipped. A changed source also decodes again, this time from the new
        // file.
        if (!same || wanted_ != seconds)
            decodeStill();
        else
            wanted_ = -1;
    });
    // Set after `finished` is connected, so a quick result can't be missed. The worker gets values
    // and never touches the widget.
    watcher->setFuture(QtConcurrent::run([file, seconds, within] {
        try {
            const QImage frame = frameImage(file, seconds);
            return within.isEmpty() ? frame : frame.scaled(within, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        } catch (const std::exception&) {
            return QImage(); // the video view stays as it is
        }
    }));
}

void Player::dropStill()
{
    // Also cancels the result of a decoding still under way, which would otherwise cover the
    // playing video.
    wanted_ = -1;
    still_->hide();
    video_->show();
}

void Player::showState()
{
    const bool playing = player_ && player_->playbackState() == QMediaPlayer::PlayingState;
    play_->setIcon(symbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), *this));
    play_->setEnabled(player_ != nullptr);
    position_->setEnabled(player_ != nullptr);
    // The duration may have been known before the signals were connected, so it is read here as
    // well.
    if (player_) position_->setRange(0, int(std::min<qint64>(player_->duration(), INT_MAX)));
}

} // namespace kestrove
