#pragma once

#include "app/DialModel.h"
#include "core/Action.h"
#include "core/Prefs.h"

#include <QImage>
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

// The one window every dial is shown in: borderless, transparent, above every window, never
// taking the keyboard focus. It opens centred on the pointer, follows the pointer at 60 Hz,
// sounds when the selection changes, tells which action is chosen and fades away on close.
class DialPanel final : public QWidget {
    Q_OBJECT

public:
    explicit DialPanel(QWidget* parent = nullptr);
    ~DialPanel() override;

    DialModel& model() { return model_; }
    const DialModel& model() const { return model_; }
    DialView& view() const { return *view_; }
    DropView& dropView() const { return *drop_; }

    // Content dropped on a chosen slice and the action it runs; false when nothing readable
    // arrived, which refuses the drop.
    std::function<bool(const QMimeData& data, const Action& action)> onDrop;
    // The dial was clicked (click mode).
    std::function<void()> onClick;
    // A drag entered the panel; the shell reads the dragged files here while the dial is still
    // empty (see showEmpty).
    std::function<void(const QMimeData& data)> onDragEnter;
    // The current settings; the shared settings unless a test gives its own.
    std::function<Prefs()> prefs;
    // The hover sound's player; the desktop's sounds unless a test gives its own.
    platform::Sounds* sounds = nullptr;

    // Shows the dial centred on `point` (screen coordinates) and starts following the pointer.
    void openDial(const Dial& dial, QPoint point);
    // Maps the panel under `point` with nothing drawn, as a drop target: the drag's source then
    // tells it what is dragged (onDragEnter) before the dial for those files is built.
    void showEmpty(QPoint point);
    // Updates the selection for the pointer at `point`.
    void trackPointer(QPoint point);
    // Fades the dial out and takes the panel away 0.2 s later, unless it is opened again.
    void closeDial();
    // The action a drop or a release would run now; none over no slice and for "More".
    std::optional<Action> chosenAction() const;

    bool armed() const { return armed_; }
    int generation() const { return generation_; }
    QPoint openedAt() const { return openedAt_; }
    bool tracking() const { return tracker_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Prefs currentPrefs() const;
    void takeBackdrop();
    void place(QPoint point, double size);
    void updateShape();

    DialModel model_;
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
};

} // namespace kestrove
