/*
 * Sets up the app's overlay windows, keeps them stacked by level and asks for blur behind them.
 * Two dynamic properties on each widget carry the state between calls: the backdrop last set,
 * which tells prepareOverlay whether the native window must be made anew, and the level, by which
 * raiseOverlay finds the other overlays. Stacking and blur go to the X server directly and need a
 * native window.
 */
#include "platform/x11/X11Windows.h"

#include "platform/x11/XConnection.h"
#include "platform/x11/XcbReply.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace kestrove::platform {

namespace {

xcb_connection_t* connection()
{
    return qtConnection();
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    return internAtom(c, name);
}

const char* const kBackdropProperty = "kestrove_backdrop";
const char* const kLevelProperty = "kestrove_level";

} // namespace

bool onX11()
{
    return connection() != nullptr;
}

bool compositorRunning()
{
    xcb_connection_t* c = connection();
    if (!c) return false;
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE) return false;
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

Backdrop prepareOverlay(QWidget& window)
{
    const Backdrop backdrop = (!onX11() || compositorRunning()) ? Backdrop::translucent : Backdrop::shaped;
    const QVariant previous = window.property(kBackdropProperty);
    // The first call finds no property and goes on; later ones stop here while the backdrop is
    // unchanged, which keeps the native window.
    if (previous.isValid() && previous.toInt() == int(backdrop)) return backdrop;

    // The visual is chosen when the native window is made, so a change of compositor needs a
    // new native window; the widget itself and its children stay.
    if (window.windowHandle() && window.windowHandle()->handle()) {
        window.hide();
        window.windowHandle()->destroy();
    }
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Set both ways, since the same widget may have had the other backdrop before.
    window.setAttribute(Qt::WA_TranslucentBackground, backdrop == Backdrop::translucent);
    window.setAttribute(Qt::WA_NoSystemBackground, backdrop == Backdrop::translucent);
    window.setAutoFillBackground(false);
    // A mask left from a time without a compositor would still cut the window.
    if (backdrop == Backdrop::translucent) window.clearMask();
    window.setProperty(kBackdropProperty, int(backdrop));
    return backdrop;
}

namespace {

// Straight to the server: Qt leaves an override-redirect window where it was stacked.
void raiseNow(QWidget& window)
{
    xcb_connection_t* c = connection();
    if (!c || !window.windowHandle() || !window.windowHandle()->handle()) {
        window.raise();
        return;
    }
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, xcb_window_t(window.winId()), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // xcb only buffers the request; without the flush the window could stay below until something
    // else is sent.
    xcb_flush(c);
}

} // namespace

void raiseOverlay(QWidget& window, OverlayLevel level)
{
    window.setProperty(kLevelProperty, int(level));
    raiseNow(window);
    // Raising the card (25) while the dial (101) is visible puts the card on top and then the dial
    // above it again. Raising the dial raises nothing else, as 25 is not above 101. Widgets
    // without the level property are no overlays and are passed over.
    for (QWidget* other : QApplication::topLevelWidgets()) {
        const QVariant above = other->property(kLevelProperty);
        if (other != &window && other->isVisible() && above.isValid() && above.toInt() > int(level)) raiseNow(*other);
    }
}

void setBlurBehind(QWidget& window, const QRegion& region)
{
    xcb_connection_t* c = connection();
    if (!c || !window.windowHandle() || !window.windowHandle()->handle()) return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t property = atom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    if (property == XCB_ATOM_NONE) return;
    if (region.isEmpty()) {
        xcb_delete_property(c, id, property);
    } else {
        const qreal ratio = window.devicePixelRatioF();
        std::vector<uint32_t> values;
        // Each rectangle becomes four values in device pixels: at ratio 1.5, x 10, y 20, width
        // 101, height 50 become 15, 30, 152 (from 151.5) and 75.
        for (const QRect& r : region) {
            const QRect device(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio),
                               qRound(r.height() * ratio));
            values.insert(values.end(), {uint32_t(device.x()), uint32_t(device.y()), uint32_t(device.width()),
                                         uint32_t(device.height())});
        }
        // The length counts 32-bit values, not bytes: two rectangles give 8.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_CARDINAL, 32, uint32_t(values.size()),
                            values.data());
    }
    xcb_flush(c);
}

} // namespace kestrove::platform
