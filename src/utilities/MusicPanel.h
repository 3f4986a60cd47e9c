#pragma once

#include "platform/dbus/Mpris.h"
#include "utilities/MusicPlayer.h"

#include <QRect>
#include <QUrl>
#include <QWidget>

#include <memory>

class QPropertyAnimation;

namespace kestrove {

class MusicView;
class Settings;

// Where the panel belongs in a screen's visible area: at its right edge, vertically centred,
// 470 points high or 10 points short of the area's top and bottom when that is less (but never
// less than one point, however small the screen), with all 340 points showing when out and
// only the 16-point handle strip when tucked.
QRect panelFrameIn(const QRect& visible, bool out);

// The music mini-player: a floating panel at the right edge of the screen under the pointer.
// Out, it shows the whole card and its player polls; tucked, only the handle strip shows and
// nothing is polled or redrawn; hidden, nothing shows. Made on first use and kept for the run.
class MusicPanel final : public QWidget {
    Q_OBJECT
public:
    MusicPanel(Settings& settings, std::unique_ptr<platform::MediaPlayers> players, QUrl lyricsBase,
               QWidget* parent = nullptr);
    ~MusicPanel() override;

    static constexpr int panelWidth = 340;
    static constexpr int panelHeight = 470;
    static constexpr int peek = 16;
    static constexpr int slideMs = 320;

    // The music action: hides the panel when it is out, else shows it at the edge and slides
    // it out.
    void toggle();
    // Slides out (true) or tucks in (false), starting or stopping the polling.
    void setOut(bool out);
    // Hides the panel and stops the polling.
    void closePanel();

    // Where the panel belongs now, on the screen under the pointer (else the main screen).
    QRect panelFrame(bool out) const;

    bool isOut() const { return out_; }
    bool isSliding() const;
    MusicPlayer& player() { return player_; }
    MusicView& view() { return *view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reshape();

    MusicPlayer player_;
    MusicView* view_;
    QPropertyAnimation* slide_;
    bool out_ = false;
    bool shaped_ = false;
};

} // namespace kestrove
