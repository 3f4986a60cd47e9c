/*
 * Takes global shortcuts as passive key grabs on the root window and reports their presses through
 * a callback. X matches a grab's modifiers exactly, so each shortcut is grabbed once per state of
 * the lock keys, and the lock bits are stripped again from arriving events before they are
 * compared. The list of grabs ties the two sides together: grab() fills it, the event handler
 * searches it and releaseAll() works through it to undo the grabs.
 */
#include "platform/x11/HotKeys.h"

#include "platform/x11/X11Input.h"
#include "platform/x11/X11InputLink.h"
#include "platform/x11/XcbReply.h"

#include <vector>

namespace kestrove::platform {

namespace {

constexpr xcb_keysym_t numLockSym = 0xff7f;

class X11KeyGrabber final : public KeyGrabber {
public:
    explicit X11KeyGrabber(std::shared_ptr<X11Link> link) : link_(std::move(link))
    {
        // Must be known before the first grab, since both the variants and the comparison of
        // events depend on it.
        numLock_ = findNumLock();
        handler_ = link_->addHandler([this](const xcb_generic_event_t* event) { return handle(event); });
    }

    ~X11KeyGrabber() override
    {
        // Needs the link and the list of grabs, so it runs while both are still there.
        releaseAll();
        link_->removeHandler(handler_);
    }

    bool grab(int id, quint8 keycode, quint64 flags) override
    {
        xcb_connection_t* c = link_->connection();
        const quint16 mods = x11ModifiersOfFlags(flags);
        std::vector<quint16> taken;
        bool refused = false;
        for (const quint16 variant : variants(mods)) {
            const auto cookie =
                xcb_grab_key_checked(c, 1, link_->root(), variant, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Waits for the server's verdict on this one variant; the first refusal ends the loop,
            // and the variants after it are not tried.
            if (link_->errorOf(cookie) != 0) {
                refused = true;
                break;
            }
            taken.push_back(variant);
        }
        if (refused) {
            // Half a shortcut would fire only with some lock keys on: give back what we got.
            for (const quint16 variant : taken) xcb_ungrab_key(c, keycode, link_->root(), variant);
            xcb_flush(c);
        } else {
            // Recorded only when each variant was taken, so a refused shortcut is neither matched
            // nor released later.
            grabs_.push_back({id, keycode, mods});
        }
        link_->dispatchPending();
        return !refused;
    }

    void releaseAll() override
    {
        xcb_connection_t* c = link_->connection();
        for (const Grab& g : grabs_)
            for (const quint16 variant : variants(g.mods)) xcb_ungrab_key(c, g.keycode, link_->root(), variant);
        grabs_.clear();
        // A round trip: once this returns, the keys are free for others.
        const XcbReply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        link_->dispatchPending();
    }

private:
    struct Grab {
        int id;
        quint8 keycode;
        quint16 mods;
    };

    // The modifier sets to grab for one shortcut. Control is 4, Caps Lock 2 and Num Lock usually
    // 16, so Control alone gives 4, 6, 20 and 22. When no Num Lock modifier was found, the first
    // two remain. Grabbing and releasing both go through here and so cover the same set.
    std::vector<quint16> variants(quint16 mods) const
    {
        std::vector<quint16> all{mods, quint16(mods | XCB_MOD_MASK_LOCK)};
        if (numLock_ != 0 && (mods & numLock_) == 0) {
            all.push_back(quint16(mods | numLock_));
            all.push_back(quint16(mods | numLock_ | XCB_MOD_MASK_LOCK));
        }
        return all;
    }

    // The modifier that Num Lock sets: Mod2 on nearly every key map, but read from the server.
    quint16 findNumLock()
    {
        xcb_connection_t* c = link_->connection();
        const xcb_setup_t* setup = xcb_get_setup(c);
        quint16 mask = 0;
        const XcbReply<xcb_get_keyboard_mapping_reply_t> keys(xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1)),
            nullptr));
        const XcbReply<xcb_get_modifier_mapping_reply_t> mods(
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
        if (keys && mods) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keys.get());
            const int perKey = keys->keysyms_per_keycode;
            const int symCount = xcb_get_keyboard_mapping_keysyms_length(keys.get());
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
            const int perModifier = mods->keycodes_per_modifier;
            // The modifier map has eight rows of equal length, one per modifier bit. A key that
            // carries Num Lock in row 4 gives 1 << 4 = 16, which is Mod2.
            for (int m = 0; m < 8 && mask == 0; ++m) {
                for (int k = 0; k < perModifier && mask == 0; ++k) {
                    const int code = codes[m * perModifier + k];
                    // Unused places in a row hold 0, which would make the index below negative.
                    if (code < setup->min_keycode) continue;
                    // The keysyms start at the lowest key code: with a minimum of 8 and 7 keysyms
                    // per key, key code 77 starts at (77 - 8) * 7 = 483.
                    const int row = (code - setup->min_keycode) * perKey;
                    for (int i = 0; i < perKey && row + i < symCount; ++i)
                        if (syms[row + i] == numLockSym) mask = quint16(1u << m);
                }
            }
        }
        return mask;
    }

    bool handle(const xcb_generic_event_t* event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // The connection may carry key events of the app's own windows as well; those are left to
        // other handlers.
        if (key->event != link_->root()) return false;
        // The low eight bits are the modifiers, the ones above them the pointer buttons. With Num
        // Lock on 16, a state of 0x116 (button 1, Num Lock, Control, Caps Lock) is reduced to 4,
        // the value stored for Control.
        const quint16 mods = key->state & 0xff & ~quint16(XCB_MOD_MASK_LOCK | numLock_);
        for (const Grab& g : grabs_) {
            if (g.keycode != key->detail || g.mods != mods) continue;
            if (type == XCB_KEY_RELEASE) {
                // Kept for the press that may follow: its key code and time decide there whether
                // it is a repeat.
                lastRelease_ = {key->detail, key->time};
                return true;
            }
            // A held key repeats as a release and a press with the same time stamp.
            const bool repeat = lastRelease_.keycode == key->detail && lastRelease_.time == key->time;
            if (!repeat && onPressed) onPressed(g.id);
            return true;
        }
        return false;
    }

    std::shared_ptr<X11Link> link_;
    int handler_ = 0;
    quint16 numLock_ = 0;
    std::vector<Grab> grabs_;
    struct {
        quint8 keycode = 0;
        xcb_timestamp_t time = 0;
    } lastRelease_;
};

} // namespace

std::unique_ptr<KeyGrabber> x11KeyGrabber(const QByteArray& display)
{
    std::shared_ptr<X11Link> link = display.isEmpty() ? X11Link::shared() : X11Link::open(display);
    if (!link) return nullptr;
    return std::make_unique<X11KeyGrabber>(std::move(link));
}

} // namespace kestrove::platform
