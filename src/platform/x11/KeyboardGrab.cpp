/*
 * Holds the whole keyboard through an active grab on a private X connection, served by a thread.
 * start() connects and grabs on the caller's thread, then hands the connection to the new thread,
 * which discards the events and runs the caller's check about every 100 ms. The grab ends when the
 * check says so, when the connection breaks or when stop() writes to a pipe; only in the first two
 * cases is the `released` callback queued to its context.
 */
#include "platform/x11/KeyboardGrab.h"

#include <QMetaObject>

#include "platform/x11/XConnection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrove::platform {

namespace {

constexpr xcb_keysym_t kControlL = 0xffe3;
constexpr xcb_keysym_t kControlR = 0xffe4;

// A keysym can sit on several keys. The list from xcb ends with XCB_NO_SYMBOL and is null when no
// key has the keysym, which gives an empty result.
std::vector<xcb_keycode_t> keycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym)
{
    std::vector<xcb_keycode_t> codes;
    const XcbReply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(symbols, keysym));
    for (const xcb_keycode_t* k = found.get(); k && *k != XCB_NO_SYMBOL; ++k) codes.push_back(*k);
    return codes;
}

// The key map is a field of bits, one per key code: code 37 is bit 5 of byte 4, as 37 = 4 * 8 + 5.
bool anyDown(const xcb_query_keymap_reply_t& keymap, const std::vector<xcb_keycode_t>& codes)
{
    for (const xcb_keycode_t code : codes)
        if (keymap.keys[code / 8] & (1 << (code % 8))) return true;
    return false;
}

class XcbKeyboardGrab final : public KeyboardGrab {
public:
    explicit XcbKeyboardGrab(QString display) : display_(std::move(display)) {}
    ~XcbKeyboardGrab() override { stop(); }

    bool start(Check check, QObject* context, std::function<void()> released) override
    {
        // Joins the thread of an earlier grab first: assigning to a std::thread that is still
        // joinable would end the program.
        stop();
        // A connection of its own: the grab is served on a thread of its own.
        XConnection connection = XConnection::open(display_.toLocal8Bit());
        if (!connection) return false;
        xcb_connection_t* c = connection.get();
        const xcb_window_t root = connection.screen()->root;

        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        const auto left = keycodesOf(symbols, kControlL);
        const auto right = keycodesOf(symbols, kControlR);
        xcb_key_symbols_free(symbols);

        // A menu or a drag of another app may hold a grab for a moment; wait for it briefly.
        bool grabbed = false;
        // Up to 20 attempts with 50 ms between them, so the caller can be blocked for about a
        // second.
        for (int attempt = 0; attempt < 20 && !grabbed; ++attempt) {
            const XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
                c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
            grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
            if (!grabbed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!grabbed || ::pipe(wake_) != 0) return false;
        connection.release(); // the thread disconnects it
        // Set before the thread exists, so that it can't overwrite the false the thread writes at
        // its end.
        active_ = true;
        thread_ =
            std::thread([this, c, left, right, check = std::move(check), context, released = std::move(released)] {
                const bool byItself = serve(c, left, right, check);
                xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
                xcb_flush(c);
                xcb_disconnect(c);
                active_ = false;
                // The owner stops the grab before `context` goes, so it is alive here.
                if (byItself && context && released) QMetaObject::invokeMethod(context, released, Qt::QueuedConnection);
            });
        return true;
    }

    void stop() override
    {
        // A thread that has ended by itself is still joinable, so the join and the closing of the
        // pipe happen in that case too. The check runs on that thread and must not call stop(),
        // which would make the thread join itself.
        if (!thread_.joinable()) return;
        const char byte = 0;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    bool active() const override { return active_; }

private:
    // Swallows the grabbed events and runs the check; true when the grab ended by the check or
    // a broken connection, false when stop() asked.
    bool serve(xcb_connection_t* c, const std::vector<xcb_keycode_t>& left, const std::vector<xcb_keycode_t>& right,
               const Check& check)
    {
        using Clock = std::chrono::steady_clock;
        const auto began = Clock::now();
        auto nextCheck = began;
        // Watching the pipe along with the X connection lets stop() interrupt the wait at once.
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            // The events are freed unread; the state of the keys comes from the key map query
            // below.
            while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {}
            if (xcb_connection_has_error(c)) return true;
            const auto now = Clock::now();
            // Due at once in the first pass, so the check first runs with a time close to 0
            // seconds.
            if (now >= nextCheck) {
                nextCheck = now + std::chrono::milliseconds(100);
                const XcbReply<xcb_query_keymap_reply_t> keymap(
                    xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
                if (!keymap) return true;
                const bool l = anyDown(*keymap, left);
                const bool r = anyDown(*keymap, right);
                if (check(std::chrono::duration<double>(now - began).count(), l, r)) return true;
            }
            const int wait =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(nextCheck - Clock::now()).count());
            // Waits at least 1 ms: a remainder of 0.4 ms is cut to 0, and the loop would spin
            // until the check is due. An X event also ends the wait and is drained in the next
            // pass.
            if (::poll(fds, 2, std::max(wait, 1)) > 0 && (fds[1].revents & POLLIN)) return false;
        }
    }

    QString display_;
    std::thread thread_;
    std::atomic<bool> active_{false};
    int wake_[2] = {-1, -1};
};

} // namespace

std::unique_ptr<KeyboardGrab> makeKeyboardGrab(const QString& display)
{
    return std::make_unique<XcbKeyboardGrab>(display);
}

} // namespace kestrove::platform
