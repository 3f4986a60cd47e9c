#pragma once

#include "editors/EditorFrame.h"

#include <QList>
#include <QMediaPlayer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace kestrove {

class FlowRow;
class Player;

// Whether a cut may be made at a moment: not within a tenth of a second of either end.
bool cutAllowed(double now, double duration);
// The moments with one more, kept ascending and without repeats.
QList<double> withMoment(QList<double> times, double moment);

// Chooses moments of one video or sound file: the pictures to keep (frames mode) or the points
// to cut it at.
class MomentsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 640;
    static constexpr int kStrip = 592;

    MomentsView(QString url, bool isVideo, bool frames, EditorHooks hooks, double duration, QList<double> times = {},
                QWidget* parent = nullptr);
    ~MomentsView() override;

    const QList<double>& times() const { return times_; }
    double now() const { return now_; }
    const QList<double>& bars() const { return bars_; }
    QMediaPlayer* player() const { return player_; }
    Player* preview() const { return preview_; }
    QSlider* scrubber() const { return slider_; }
    // Where the marker of each moment is, from the scrubber's left edge.
    QList<double> markerOffsets() const;
    QLabel* clock() const { return clock_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* playButton() const { return play_; }
    QList<QPushButton*> momentButtons() const { return chips_; }
    EditorButtons* buttons() const { return buttons_; }

    void scrub(double seconds);
    void addMoment();
    void removeMoment(double seconds);
    void togglePlayback();
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followPlayer();
    void refresh();
    void rebuildChips();

    const QString url_;
    const double duration_;
    const bool isVideo_;
    const bool frames_;
    const EditorHooks hooks_;
    QList<double> times_;
    double now_ = 0;
    QList<double> bars_;
    QPointer<QMediaPlayer> player_;
    bool shown_ = false;
    QTimer follow_;
    Player* preview_ = nullptr;
    QWidget* waveform_ = nullptr;
    QSlider* slider_;
    QWidget* markers_;
    QLabel* clock_;
    QPushButton* add_;
    QPushButton* play_;
    QWidget* chipArea_;
    FlowRow* chipRow_;
    QList<QPushButton*> chips_;
    EditorButtons* buttons_;
};

} // namespace kestrove
