#include "editors/Player.h"

#include "editors/EditorFrame.h"

#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace kestrove {

Player::Player(QMediaPlayer* player, QWidget* parent)
    : QWidget(parent), video_(new QVideoWidget(this)), play_(new QPushButton(this)), position_(new QSlider(Qt::Horizontal, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(video_, 1);
    auto* controls = new QHBoxLayout;
    controls->addWidget(play_);
    controls->addWidget(position_, 1);
    column->addLayout(controls);
    play_->setFlat(true);
    connect(play_, &QPushButton::clicked, this, [this] {
        if (!player_) return;
        if (player_->playbackState() == QMediaPlayer::PlayingState) player_->pause();
        else player_->play();
    });
    connect(position_, &QSlider::sliderMoved, this, [this](int ms) {
        if (player_) player_->setPosition(ms);
    });
    setPlayer(player);
}

void Player::setPlayer(QMediaPlayer* player)
{
    if (started_ && player == player_.data()) return;
    started_ = true;
    for (const auto& link : links_) disconnect(link);
    links_.clear();
    if (player_ && player_ != player && player_->videoOutput() == video_) player_->setVideoOutput(nullptr);
    player_ = player;
    connectPlayer();
    showState();
}

void Player::connectPlayer()
{
    if (!player_) return;
    player_->setVideoOutput(video_);
    links_ << connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { showState(); });
    links_ << connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        position_->setRange(0, int(std::min<qint64>(ms, INT_MAX)));
    });
    links_ << connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!position_->isSliderDown()) position_->setValue(int(std::min<qint64>(ms, INT_MAX)));
    });
    links_ << connect(player_, &QObject::destroyed, this, [this] {
        links_.clear();
        showState();
    });
}

void Player::showState()
{
    const bool playing = player_ && player_->playbackState() == QMediaPlayer::PlayingState;
    play_->setIcon(symbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), *this));
    play_->setEnabled(player_ != nullptr);
    position_->setEnabled(player_ != nullptr);
    if (player_) position_->setRange(0, int(std::min<qint64>(player_->duration(), INT_MAX)));
}

} // namespace kestrove
