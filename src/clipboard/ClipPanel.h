#pragma once

#include "clipboard/Thumbnails.h"
#include "platform/x11/PressWatch.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace kestrove {

class ClipStore;
class ClipView;

// Where the clipboard panel goes for a pointer at `point`: centred on it and kept 8 points
// inside `area`; where the area is too small, the right and bottom limits win.
QPoint clipPanelOrigin(QPoint point, QSize panel, const QRect& area);

// The floating window in which the clipboard history is searched and copied back. It opens
// centred on the pointer above every window, takes the keyboard for its search field and gives
// it back to the window that had it when it closes, so that the user's Ctrl+V lands there. It
// closes on Esc, on a press in another app, and after a copy back.
class ClipPanel final : public QWidget {
    Q_OBJECT

public:
    // `presses`: every press on the screen while the panel shows; none: the desktop's own.
    explicit ClipPanel(ClipStore& store, std::unique_ptr<platform::PressWatch> presses = nullptr,
                       QWidget* parent = nullptr);
    ~ClipPanel() override;

    void showNearPointer();
    void dismiss();

    ClipView* view() const { return view_; }
    bool watchingPresses() const { return watching_; }

Q_SIGNALS:
    // A clip was copied back (the panel has closed).
    void copied();
    // A clip could not be copied back; the text says why.
    void copyFailed(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pressedAt(QPoint position);

    ClipStore& store_;
    std::unique_ptr<platform::PressWatch> presses_;
    Thumbnails thumbnails_;
    ClipView* view_ = nullptr; // a child of the panel, made anew on every showing
    std::optional<quint32> previous_;
    bool watching_ = false;
    bool shaped_ = false;
};

} // namespace kestrove
