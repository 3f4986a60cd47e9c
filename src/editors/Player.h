#pragma once

#include <QMediaPlayer>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QSlider;
class QVideoWidget;

namespace kestrove {

// The video view of the media editors, with inline controls (play and pause, and the position).
// The sheet that shows it owns the player; the view only shows what the player plays.
class Player final : public QWidget {
    Q_OBJECT

public:
    explicit Player(QMediaPlayer* player = nullptr, QWidget* parent = nullptr);

    QMediaPlayer* player() const { return player_; }
    // Shows another player; giving the same player again leaves the view as it is, so that
    // a redraw of the sheet never restarts the picture.
    void setPlayer(QMediaPlayer* player);

    QVideoWidget* videoView() const { return video_; }
    QPushButton* playButton() const { return play_; }
    // What is shown in place of the video while a still picture stands in for it.
    QWidget* stillView() const { return still_; }

    // Shows the picture of the file at a time, decoded on a worker, until the player plays.
    // A paused player that has never played paints none of its own, so every paused seek
    // comes with one of these.
    void showFrameAt(double seconds);

private:
    void connectPlayer();
    void showState();
    void decodeStill();
    void dropStill();

    QPointer<QMediaPlayer> player_;
    QVideoWidget* video_;
    QPushButton* play_;
    QSlider* position_;
    QWidget* still_;
    // The time of the still wanted next (negative: none), and whether one is being decoded.
    double wanted_ = -1;
    bool decoding_ = false;
    QList<QMetaObject::Connection> links_;
    bool started_ = false;
};

} // namespace kestrove
