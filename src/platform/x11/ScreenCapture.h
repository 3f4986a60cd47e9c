#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace kestrove::platform {

// The whole X screen (every monitor, as the root window holds them) as it looks now, in device
// pixels, read with GetImage on a connection of its own to `display` (empty: $DISPLAY). None
// when there is no X display or the screen's pixel format is not one of true colour at 24 or
// 32 bits. Under a compositor the root holds what the compositor drew last.
std::optional<QImage> grabScreen(const QString& display = {});

// The part `area` of the screen (device pixels; what lies off the screen is black), as above.
std::optional<QImage> grabScreenArea(const QRect& area, const QString& display = {});

// The part `area` of the screen asked for now and taken later, on a connection the process
// keeps for it (making one per picture costs more than the picture). Other work can go on
// while the server reads the pixels; the picture holds what was on screen when the server got
// to the request, after every window request the app made before it, so a window moved away
// before is not in it and a window mapped after take() is never in it. Empty away from X11 and where
// the screen's pixel format is not one of true colour at 24 or 32 bits.
class ScreenAreaRequest {
public:
    ScreenAreaRequest();
    ~ScreenAreaRequest();
    ScreenAreaRequest(ScreenAreaRequest&&) noexcept;
    ScreenAreaRequest& operator=(ScreenAreaRequest&&) noexcept;

    bool pending() const { return bool(state_); }
    // Waits for the pixels if they have not come yet; none when the request failed. Once.
    std::optional<QImage> take();

    struct State;

private:
    friend ScreenAreaRequest requestScreenArea(const QRect& area);
    std::unique_ptr<State> state_;
};
ScreenAreaRequest requestScreenArea(const QRect& area);

// The contents of one top-level window (`window` a client window or its window manager's frame;
// the picture holds the frame) as the window itself holds them, however much of it other
// windows cover: read from the off-screen copy the Composite extension keeps of a window that is
// redirected, as it is wherever a compositor runs. None when the window isn't redirected (no
// compositor: the screen holds only what is visible), it is gone, or its pixel format is not one
// of true colour at 24 or 32 bits.
std::optional<QImage> grabWindowContents(quint32 window, const QString& display = {});

} // namespace kestrove::platform
