#pragma once

#include "editors/EditorFrame.h"

#include <QImage>
#include <QList>
#include <QMediaPlayer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrove {

class Player;
class TrimView;

// The shortest part a trim keeps, and the play of the doubles around it: a selection clamped
// to exactly this length may come out a hair shorter in binary.
inline constexpr double kShortestTrim = 0.1;
inline constexpr double kTimeTolerance = 1e-6;

// Whether the selection can be saved: at least the shortest part long, and not the whole file.
bool trimSavable(double from, double to, double duration);

// The strip of the trim sheet: the filmstrip or the waveform, the shades outside the selection,
// its frame and the two handles that move it.
class TrimStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 592;
    static constexpr int kHeight = 64;
    static constexpr int kHandle = 12;
    static constexpr int kReach = 8; // a handle is grabbed this far outside its edges

    explicit TrimStrip(TrimView& view);
    double fromX() const;
    double toX() const;
    // The handles as drawn, without their reach.
    QRectF startHandle() const;
    QRectF endHandle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double secondsAt(double x) const;

    TrimView& view_;
    enum class Grip { none, start, end } grip_ = Grip::none;
};

// Keeps a part of one video or sound file, chosen with two handles over its filmstrip or
// waveform, and previews it.
class TrimView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 640;

    TrimView(QString url, double duration, bool isVideo, EditorHooks hooks, double from = 0, double to = 0,
             QWidget* parent = nullptr);
    ~TrimView() override;

    double duration() const { return duration_; }
    bool isVideo() const { return isVideo_; }
    double from() const { return from_; }
    double to() const { return to_; }
    const QList<QImage>& frames() const { return frames_; }
    const QList<double>& bars() const { return bars_; }
    QMediaPlayer* player() const { return player_; }
    TrimStrip* strip() const { return strip_; }
    Player* preview() const { return preview_; }
    QLabel* rangeLabel() const { return range_; }
    QLabel* lengthLabel() const { return length_; }
    QPushButton* playButton() const { return play_; }
    EditorButtons* buttons() const { return buttons_; }

    void setFrom(double seconds);
    void setTo(double seconds);
    void playSelection();
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // Pauses the preview at the time and shows its picture there.
    void seek(double seconds);
    void loadFrames();
    void stopAtEnd();

    const QString url_;
    const double duration_;
    const bool isVideo_;
    const EditorHooks hooks_;
    double from_;
    double to_;
    QList<QImage> frames_;
    QList<double> bars_;
    QPointer<QMediaPlayer> player_;
    bool shown_ = false;
    // While the selection plays, the position is looked at this often to stop at its end.
    QTimer endWatch_;
    Player* preview_ = nullptr;
    TrimStrip* strip_;
    QLabel* range_;
    QLabel* length_;
    QPushButton* play_;
    EditorButtons* buttons_;
};

} // namespace kestrove
