#pragma once

#include "platform/x11/Ewmh.h"
#include "utilities/UtilityPorts.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPropertyAnimation;

namespace kestrove {

// The window focus mode leaves clear: among the windows of the app that owns the active window,
// the front-most normal one larger than 120 x 80 pixels (a small dialog or a palette doesn't
// count, the app's main window behind it does). None when no window is active, or when the
// active window is one of ours: the overlays must never be ordered below a window of the app
// itself, theirs included.
std::optional<quint32> focusTarget(const std::vector<platform::ClientWindow>& frontFirst, std::optional<quint32> active,
                                   qint64 ownPid, const QSet<quint32>& ownWindows);

// One dimming layer over a screen: click-through, never focused, drawn translucent.
class FocusOverlay final : public QWidget {
public:
    explicit FocusOverlay(const QRect& screen);
    void fadeTo(qreal opacity, int ms);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPropertyAnimation* fade_;
};

// Dims everything on every screen but the front window. One overlay per screen is kept
// directly below the front window (the window manager restacks it on request) and follows it
// ten times a second as the user switches windows. Lives on the main thread.
class FocusMode final : public QObject, public FocusPort {
    Q_OBJECT
public:
    explicit FocusMode(QObject* parent = nullptr);
    ~FocusMode() override;

    // Turns focus mode on. Without a compositor translucent windows would cover the screen
    // black, so it stays off and answers the text for the card; none when it is on.
    std::optional<QString> start() override;

    // Fades the overlays out and removes them; nothing when off.
    void stop() override;

    bool isOn() const override { return isOn_; }

    // The overlays while on, one per screen, for tests.
    std::vector<FocusOverlay*> layers() const;

Q_SIGNALS:
    // After it turned on or off.
    void changed();

private:
    void makeLayers();
    void screensChanged();
    void update();

    bool isOn_ = false;
    std::vector<std::unique_ptr<FocusOverlay>> layers_;
    QTimer timer_;
    std::optional<quint32> front_;
    int missed_ = 0;            // ticks the overlays were found out of place since the last move
    bool raiseInstead_ = false; // the window manager ignores the sibling of a restack
    std::vector<QMetaObject::Connection> screenWatch_;
};

} // namespace kestrove
