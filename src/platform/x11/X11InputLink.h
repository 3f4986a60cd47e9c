#pragma once

// Inside the platform layer only: the X connection the global input is read through.

#include <QByteArray>

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace kestrove::platform {

// One connection to the X server with the events that arrive on it handed to whoever listens.
// In the app it is Qt's own connection, whose events reach us through a native event filter
// before Qt sees them; without Qt on X11 (the tests run offscreen) it is a connection of its
// own, read whenever it has data and whenever a caller has just waited for a reply.
class X11Link final {
public:
    // Answers true when the event was ours, so that Qt does not see it.
    using Handler = std::function<bool(const xcb_generic_event_t*)>;

    // Qt's connection when the app runs on X11, else a connection of its own to $DISPLAY.
    // Shared while anyone holds it; none when there is no X server.
    static std::shared_ptr<X11Link> shared();
    // How the events of a connection of its own reach the handlers.
    enum class Reading {
        whenReady, // as soon as they arrive (a socket notifier wakes the event loop)
        byOwner,   // only when its owner calls dispatchPending: nothing wakes for them
    };
    // A connection of its own to `display` (":3"); none when the server can't be reached.
    static std::shared_ptr<X11Link> open(const QByteArray& display, Reading reading = Reading::whenReady);

    ~X11Link();
    X11Link(const X11Link&) = delete;
    X11Link& operator=(const X11Link&) = delete;

    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    // Handlers are called in the order they were added; the id removes one again.
    int addHandler(Handler handler);
    void removeHandler(int id);

    // Hands every event that has arrived to the handlers. A connection of its own needs this
    // after each wait for a reply (events read along with the reply wake no socket notifier);
    // Qt's connection is read by Qt.
    void dispatchPending();

    xcb_atom_t atom(const char* name);

    // Changes this connection's XInput 2 selection on the root window for the master devices:
    // the events of `add` are selected, those of `remove` no longer, the others stay as they
    // are (a selection replaces the connection's earlier one, so each user changes only its
    // own bits). The cookie tells whether it worked.
    xcb_void_cookie_t selectRootInput(uint32_t add, uint32_t remove);

    // Whether the request behind `cookie` failed, and with which X error code (0: it worked).
    int errorOf(xcb_void_cookie_t cookie);

private:
    X11Link(xcb_connection_t* c, bool owned, Reading reading = Reading::whenReady);
    bool dispatch(const xcb_generic_event_t* event);

    class Filter;
    xcb_connection_t* c_ = nullptr;
    bool owned_ = false;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::unique_ptr<Filter> filter_;
    QSocketNotifier* notifier_ = nullptr;
    struct Entry {
        int id;
        Handler handler;
    };
    std::vector<Entry> handlers_;
    int nextId_ = 1;
    bool dispatching_ = false;
};

} // namespace kestrove::platform
