#pragma once

#include <QRegion>

class QWidget;

namespace kestrove::platform {

// The floating windows of the app (the dial, the result card) sit above every other window,
// full-screen ones included, on every desktop, and never take the keyboard focus from the app
// the user works in. On X11 that is an override-redirect window: the window manager neither
// frames, focuses nor moves it, and it is stacked above managed windows when shown.

// Whether the app runs on an X server (under Xvfb and XWayland too).
bool onX11();

// Whether a compositing manager runs (the _NET_WM_CM_S0 selection has an owner). Only then do
// transparent pixels show the desktop behind them; without one they are black, so a window
// must be shaped with a mask instead. False away from X11.
bool compositorRunning();

// How an overlay window lets the desktop show around its drawing.
enum class Backdrop {
    translucent, // the window has an alpha channel (a compositor blends it)
    shaped,      // the window is opaque and cut to the drawing by a mask
};

// Sets the window flags and attributes of an overlay on a top-level widget that has not been
// shown yet, and answers which backdrop it got. Call again before each showing: when the
// compositor has come or gone since, the native window is made anew with the right visual.
Backdrop prepareOverlay(QWidget& window);

// Overlays stack by level, higher ones above lower ones, as the desktop's window levels do:
// the dial (a pop-up menu) above the result card (a status window), also when the card comes
// while the dial is open. Override-redirect windows have no level of their own on X11: the
// window raised last is on top, so raising one raises the shown overlays of higher level again.
enum class OverlayLevel {
    status = 25,
    popUpMenu = 101,
};
void raiseOverlay(QWidget& window, OverlayLevel level);

// Asks the compositor to blur the desktop behind `region` of the window (in the window's
// device-independent pixels); an empty region asks for no blur. Compositors that know the
// request (KWin's _KDE_NET_WM_BLUR_BEHIND_REGION) honour it, others ignore it.
void setBlurBehind(QWidget& window, const QRegion& region);

} // namespace kestrove::platform
