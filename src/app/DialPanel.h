#pragma once

#include "app/DropIntake.h"
#include "app/ShellPorts.h"
#include "core/Action.h"
#include "core/Prefs.h"
#include "dial/DialModel.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

namespace kestrove {

namespace platform {
class Sounds;
}

class DialView;
class DropView;

// Where the dial panel goes for a pointer at `point`: centred on it, then kept on the screen
// that holds the point, hanging over its usable area's edges by at most the transparent margin
// around the chips (31 points times `size`). Where the usable area is narrower than the panel
// the far edge wins. Not moved when no screen holds the point.
QPoint dialOrigin(QPoint point, QSize panel, double size);

// Where a window of ours at `frame` goes so that it is out of the way of a dial centred at
// `centre` that reaches `reach` around it: the nearest of the places beside, above and below
// the dial that keep it inside `area`. None when it is not in the way, or no such place fits.
std::optional<QPoint> outOfTheWay(const QRect& frame, QPointF centre, double reach, const QRect& area);

// The one window every dial is shown in: borderless, transparent, above every window, never
// taking the keyboard focus. It opens centred on the pointer, follows the pointer at 60 Hz,
// sounds when the selection changes, tells which action is chosen and fades away on close.
class DialPanel final : public QWidget, public DialPort {
    Q_OBJECT

public:
    explicit DialPanel(QWidget* parent = nullptr);
    ~DialPanel() override;

    DialModel& model() { return model_; }
    const DialModel& model() const { return model_; }
    DialView& view() const { return *view_; }
    DropView& dropView() const { return *drop_; }

    // The current settings; the shared settings unless a test gives its own.
    std::function<Prefs()> prefs;
    // The hover sound's player; the desktop's sounds unless a test gives its own.
    platform::Sounds* sounds = nullptr;

    // Shows the dial centred on `point` (screen coordinates) and starts following the pointer.
    void openDial(const Dial& dial, QPoint point) override;
    // An open dial takes a settings change at once: its look, its size around the same centre
    // and its arrangement (a selection is kept unless the slices changed).
    void followSettings();
    // Maps the panel under `point` with nothing drawn, as a drop target: the drag's source then
    // tells it what is dragged (dragEntered) before the dial for those files is built.
    void showEmpty(QPoint point);
    // Updates the selection for the pointer at `point`.
    void trackPointer(QPoint point) override;
    // The drag went away while the pointer was at `point`: past the dial's edge it only left
    // (and may come back); over the dial it was given up (Esc in the source), and dragAbandoned
    // says so.
    void dragLeft(QPoint point);
    // Fades the dial out and takes the panel away 0.2 s later, unless it is opened again.
    void closeDial() override;
    // The action a drop or a release would run now; none over no slice and for "More".
    std::optional<Action> chosenAction() const override;
    Dial shownDial() const override { return model_.dial(); }

    bool armed() const { return armed_; }
    int generation() const { return generation_; }
    bool tracking() const { return tracker_.isActive(); }

Q_SIGNALS:
    // Readable content was dropped on a chosen slice, for the action it runs; a drop with
    // nothing readable is refused and says nothing.
    void dropped(const DropContent& content, const Action& action);
    // The dial was clicked (click mode).
    void clicked();
    // A drag entered the panel; the shell reads the dragged files here while the dial is still
    // empty (see showEmpty). Connected directly: the data is the drag's only while it lasts.
    void dragEntered(const QMimeData& data);
    // The drag over the shown dial ended without a drop: its source gave it up.
    void dragAbandoned();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // While the dial is shown: a floating window of ours that shows in its way is moved aside.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Prefs currentPrefs() const;
    // Hands the view the settings, and the desktop's darkness when the mode follows it.
    void showPrefs(const Prefs& settings);
    void takeBackdrop();
    void place(QPoint point, double size);
    void updateShape();
    // The floating windows of ours (the card, the shelf, the clipboard history...) that lie in
    // the dial's way move aside while it is shown, and back where they were when it goes; both
    // say whether they moved one.
    bool clearTheWay();
    bool moveAside(QWidget& window);
    void putBack();

    DialModel model_;
    Dial opened_; // the dial as it was asked for, before the arrangement
    DialView* view_;
    DropView* drop_;
    QPoint openedAt_;
    bool armed_ = false;
    QTimer tracker_;
    int generation_ = 0;
    bool shaped_ = false;
    // Without a compositor: the screen under the panel as it was when the panel came, drawn
    // behind the dial where the window reaches past the drawing.
    QImage backdrop_;
    QSize backdropSize_;
    struct Moved {
        QPointer<QWidget> window;
        QPoint from, to;
    };
    QList<Moved> moved_;
    bool watching_ = false;
};

} // namespace kestrove
