#include "platform/x11/X11Input.h"

#include "platform/x11/X11InputLink.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcbext.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <bitset>
#include <deque>
#include <optional>

namespace kestrove::platform {

namespace {

constexpr quint16 buttonOneMask = XCB_KEY_BUT_MASK_BUTTON_1;
// Keys and buttons going down and up: what can change the button and the modifiers.
constexpr uint32_t rawInput = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;

struct ModifierBit {
    quint16 x11;
    quint64 flag;
};
constexpr ModifierBit modifierBits[] = {
    {XCB_MOD_MASK_SHIFT, x11mod::shift}, {XCB_MOD_MASK_LOCK, x11mod::capsLock}, {XCB_MOD_MASK_CONTROL, x11mod::control},
    {XCB_MOD_MASK_1, x11mod::option},    {XCB_MOD_MASK_4, x11mod::command},
};

class X11InputSampler final : public InputSampler {
public:
    static std::unique_ptr<InputSampler> make(std::shared_ptr<X11Link> link)
    {
        std::unique_ptr<X11InputSampler> sampler(new X11InputSampler(std::move(link)));
        if (!sampler->start()) return nullptr;
        return sampler;
    }

    ~X11InputSampler() override
    {
        notifier_.reset();
        link_->removeHandler(handler_);
        xcb_connection_t* c = link_->connection();
        // Qt's connection lives on: stop the events we asked for, keep what it asked for.
        xcb_xfixes_select_selection_input(c, link_->root(), selection_, 0);
        link_->selectRootInput(0, rawInput & ~previousMask_);
        xcb_flush(c);
    }

    // The button and the modifiers change only with a key or a button going down or up, which
    // the raw events tell: the pointer is asked again only after one of those, so a tick at rest
    // sends nothing to the server. Unwatched, the answer is taken at the next tick without
    // waiting, so that a sample wakes nothing but the tick itself (an answer awaited at once
    // would wake the thread a second time); until it is in, the drags and keys reported after
    // the question wait too, so that a drag begun with the press of the button is seen together
    // with the button down, as the gesture needs. Watched, the raw event has woken the thread
    // already and the answer is awaited at once: the change is acted on when it happens.
    InputState sample() override
    {
        xcb_connection_t* c = link_->connection();
        if (pointerQuery_) {
            const unsigned int asked = *pointerQuery_;
            xcb_query_pointer_reply_t* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (!xcb_poll_for_reply(c, asked, reinterpret_cast<void**>(&reply), &error))
                reply = xcb_query_pointer_reply(c, xcb_query_pointer_cookie_t{asked}, nullptr);
            const XcbReply<xcb_generic_error_t> dropped(error);
            take(reply);
            pointerQuery_.reset();
            count(asked);
        }
        link_->dispatchPending();
        if (changed_) {
            // Events read along with the answer may tell of a later change: asked again, a few
            // times at most, so the sample is as fresh as the server's state.
            for (int round = 0; round < 3 && (inputSeen_ || resyncDue()); ++round) {
                inputSeen_ = false;
                quietTicks_ = 0;
                const unsigned int asked = xcb_query_pointer(c, link_->root()).sequence;
                take(xcb_query_pointer_reply(c, xcb_query_pointer_cookie_t{asked}, nullptr));
                link_->dispatchPending();
                count(asked);
            }
            if (!pending_.empty() && !inputSeen_) count(std::nullopt);
        } else if (inputSeen_ || ++quietTicks_ >= resyncTicks) {
            inputSeen_ = false;
            quietTicks_ = 0;
            pointerQuery_ = xcb_query_pointer(c, link_->root()).sequence;
            xcb_flush(c);
        } else {
            count(std::nullopt);
        }
        InputState state;
        state.primaryButton = primary_;
        state.modifiers = modifiers_;
        state.dragCount = drags_;
        state.keyCount = keys_;
        return state;
    }

    void watch(std::function<void()> changed) override
    {
        changed_ = std::move(changed);
        notifier_.reset();
        if (!changed_ || !QCoreApplication::instance()) return;
        notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(link_->connection()), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            link_->dispatchPending();
            if (inputSeen_ && changed_) changed_();
        });
    }

private:
    static constexpr int resyncTicks = 20;

    void take(xcb_query_pointer_reply_t* answer)
    {
        const XcbReply<xcb_query_pointer_reply_t> reply(answer);
        if (!reply) return;
        primary_ = (reply->mask & buttonOneMask) != 0;
        modifiers_ = modifierFlagsOfX11(reply->mask);
    }

    // Watched, a missed release would leave a key or the button held for good; with nothing
    // held there is nothing to miss, and a tick at rest asks nothing.
    bool resyncDue()
    {
        if (!primary_ && (modifiers_ & ~x11mod::capsLock) == 0) {
            quietTicks_ = 0;
            return false;
        }
        return ++quietTicks_ >= resyncTicks;
    }

    // Counts the drags and keys the server reported before request `before` (all: none).
    // An event carries the number of the last request the server had read when it made it.
    void count(std::optional<unsigned int> before)
    {
        while (!pending_.empty() && (!before || int32_t(pending_.front().sequence - *before) < 0)) {
            if (pending_.front().drag)
                ++drags_;
            else
                ++keys_;
            pending_.pop_front();
        }
    }

    explicit X11InputSampler(std::shared_ptr<X11Link> link) : link_(std::move(link)) {}

    bool start()
    {
        xcb_connection_t* c = link_->connection();
        const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
        if (!fixes || !fixes->present || !input || !input->present) return false;
        fixesEvent_ = fixes->first_event;
        inputOpcode_ = input->major_opcode;

        // Both extensions want their version asked before use. Qt has asked already on its own
        // connection; asking again for a version at least as new is harmless, and an error of
        // a request with a reply never reaches Qt's event queue.
        const XcbReply<xcb_xfixes_query_version_reply_t> fixesVersion(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        const XcbReply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 4), nullptr));
        // Raw events reach the root window during grabs too only from 2.1 on.
        const bool rawEvents =
            version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
        if (!rawEvents) return false;

        selection_ = link_->atom("XdndSelection");
        readModifierKeys();
        handler_ = link_->addHandler([this](const xcb_generic_event_t* event) { return handle(event); });

        const auto fixesCookie = xcb_xfixes_select_selection_input_checked(
            c, link_->root(), selection_, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        previousMask_ = selectedMask();
        const auto inputCookie = link_->selectRootInput(rawInput, 0);
        const bool selected = link_->errorOf(fixesCookie) == 0 && link_->errorOf(inputCookie) == 0;
        link_->dispatchPending();
        pointerQuery_ = xcb_query_pointer(c, link_->root()).sequence;
        xcb_flush(c);
        return selected;
    }

    // What this client has selected already on the root window for the master devices (a
    // selection replaces the earlier one of the same client, window and device).
    uint32_t selectedMask()
    {
        xcb_connection_t* c = link_->connection();
        const XcbReply<xcb_input_xi_get_selected_events_reply_t> reply(
            xcb_input_xi_get_selected_events_reply(c, xcb_input_xi_get_selected_events(c, link_->root()), nullptr));
        uint32_t bits = 0;
        if (!reply) return bits;
        for (auto it = xcb_input_xi_get_selected_events_masks_iterator(reply.get()); it.rem;
             xcb_input_event_mask_next(&it)) {
            if (it.data->deviceid == XCB_INPUT_DEVICE_ALL_MASTER && it.data->mask_len > 0)
                bits = xcb_input_event_mask_mask(it.data)[0];
        }
        return bits;
    }

    // The keys bound to a modifier (Shift, Ctrl, Alt, Super and the locks) are not counted as
    // typed keys: the gesture holds them. The binding is read again when the keyboard changes.
    void readModifierKeys()
    {
        xcb_connection_t* c = link_->connection();
        modifierKeys_.reset();
        const XcbReply<xcb_get_modifier_mapping_reply_t> reply(
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
        if (!reply) return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int count = xcb_get_modifier_mapping_keycodes_length(reply.get());
        for (int i = 0; i < count; ++i)
            if (codes[i] != 0) modifierKeys_.set(codes[i]);
    }

    bool handle(const xcb_generic_event_t* event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == fixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
            if (notify->selection != selection_) return false;
            if (notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_WINDOW_NONE)
                pending_.push_back({event->full_sequence, true});
            return true;
        }
        if (type == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension != inputOpcode_) return false;
            switch (generic->event_type) {
            case XCB_INPUT_RAW_KEY_PRESS: {
                const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
                if (raw->detail < modifierKeys_.size() && !modifierKeys_.test(raw->detail))
                    pending_.push_back({event->full_sequence, false});
                inputSeen_ = true;
                return true;
            }
            case XCB_INPUT_RAW_KEY_RELEASE:
            case XCB_INPUT_RAW_BUTTON_PRESS:
            case XCB_INPUT_RAW_BUTTON_RELEASE: inputSeen_ = true; return true;
            default: return false;
            }
        }
        if (type == XCB_MAPPING_NOTIFY) {
            const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            if (mapping->request != XCB_MAPPING_POINTER) readModifierKeys();
            return false; // Qt reads the new key map too
        }
        return false;
    }

    std::shared_ptr<X11Link> link_;
    int handler_ = 0;
    uint8_t fixesEvent_ = 0;
    uint8_t inputOpcode_ = 0;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    std::bitset<256> modifierKeys_;
    uint32_t previousMask_ = 0;
    qint64 drags_ = 0;
    quint32 keys_ = 0;
    std::optional<unsigned int> pointerQuery_;
    bool inputSeen_ = false;
    int quietTicks_ = 0;
    // Drags and typed keys not yet counted, with the sequence number the server gave them.
    struct Noted {
        uint32_t sequence;
        bool drag;
    };
    std::deque<Noted> pending_;
    bool primary_ = false;
    quint64 modifiers_ = 0;
    std::function<void()> changed_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

quint64 modifierFlagsOfX11(quint16 state)
{
    quint64 flags = 0;
    for (const ModifierBit& bit : modifierBits)
        if (state & bit.x11) flags |= bit.flag;
    return flags;
}

quint16 x11ModifiersOfFlags(quint64 flags)
{
    quint16 mask = 0;
    for (const ModifierBit& bit : modifierBits)
        if (bit.flag != x11mod::capsLock && (flags & bit.flag)) mask |= bit.x11;
    return mask;
}

std::unique_ptr<InputSampler> x11InputSampler(const QByteArray& display)
{
    // A connection of its own, read only when sampled: its answers and events wait in the
    // socket between ticks instead of waking Qt's event thread and the main thread.
    std::shared_ptr<X11Link> link =
        X11Link::open(display.isEmpty() ? qgetenv("DISPLAY") : display, X11Link::Reading::byOwner);
    if (!link && display.isEmpty()) link = X11Link::shared();
    if (!link) return nullptr;
    return X11InputSampler::make(std::move(link));
}

} // namespace kestrove::platform
