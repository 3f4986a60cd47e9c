#pragma once

#include "card/CardView.h"
#include "utilities/MusicLyrics.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;

namespace kestrove {

class ElidedLabel;
class MusicPlayer;
class Settings;

// A time of the progress row: whole seconds, truncated, as "m:ss" (65.9 s reads 1:05, 3600 s
// reads 60:00). A value that is not a finite number, or below zero, reads 0:00.
QString musicTimeText(double seconds);

// The line of `lines` sung at `position`: the last one whose time is at most 0.2 s after it,
// so that a line lights up just before it is sung. Untimed lines never count.
std::optional<int> currentLyric(const QList<Lyric>& lines, double position);

// The lyrics, one bold line under the other, the current line lit and scrolled to the middle.
class LyricsList final : public QScrollArea {
    Q_OBJECT
public:
    explicit LyricsList(QWidget* parent = nullptr);

    // Shows new lines; the same lines again change nothing.
    void setLines(const QList<Lyric>& lines);
    // Lights the line for `position`, scrolling to it when another line became current.
    void follow(double position);

    std::optional<int> current() const { return current_; }
    QLabel* lineLabel(int index) const { return labels_.value(index); }

private:
    void paintLines();

    QList<Lyric> lines_;
    QList<QLabel*> labels_;
    std::optional<int> current_;
    bool fresh_ = true; // no line has been followed since the lines were set
    QPropertyAnimation* scroll_;
};

// The panel's content: the handle on the left edge and the dark card with the song, its
// cover, the progress, the transport buttons and the lyrics area. Draws what the player and
// the settings hold; redraws the progress twice a second and the lyrics four times a second,
// but only while ticking (the panel is out).
class MusicView final : public QWidget {
    Q_OBJECT
public:
    MusicView(MusicPlayer& player, Settings& settings, QWidget* parent = nullptr);

    void setTicking(bool on);
    bool isTicking() const { return ticker_.isActive(); }

    // The outline of a view of `size` for a window without a compositor: the card and a tab
    // around the handle's capsule, which the view then draws.
    static QRegion shapeFor(QSize size);
    void setShaped(bool shaped);

    QAbstractButton* handle() const { return handle_; }
    QAbstractButton* closeButton() const { return close_; }
    QAbstractButton* previousButton() const { return previous_; }
    QAbstractButton* playPauseButton() const { return playPause_; }
    QAbstractButton* nextButton() const { return next_; }
    QPushButton* turnOnButton() const { return turnOn_; }
    LyricsList* lyricsList() const { return list_; }
    // The text of the lyrics area when it shows no lines and no opt-in.
    QString lyricsMessage() const;
    // The player's problem as the view shows it; empty when none shows.
    QString problemText() const;
    QString titleText() const;
    QString artistText() const;

Q_SIGNALS:
    void tuckRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void tick();
    void showProgress();

    MusicPlayer& player_;
    Settings& settings_;
    QAbstractButton* handle_;
    QWidget* artwork_;
    ElidedLabel* title_;
    ElidedLabel* artist_;
    CardButton* close_;
    QWidget* progress_;
    QWidget* bar_;
    QLabel* elapsed_;
    QLabel* total_;
    QWidget* transport_;
    CardButton* previous_;
    CardButton* playPause_;
    CardButton* next_;
    QLabel* problem_;
    QStackedWidget* lyricsArea_;
    QWidget* optIn_;
    QPushButton* turnOn_;
    QLabel* lyricsHeading_;
    QLabel* lyricsNote_;
    LyricsList* list_;
    QLabel* message_;
    QTimer ticker_;
    int ticks_ = 0;
};

} // namespace kestrove
