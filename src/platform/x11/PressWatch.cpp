#include "platform/x11/PressWatch.h"

#include "platform/x11/X11InputLink.h"

#include <xcb/xinput.h>

#include <cstdlib>

namespace kestrove::platform {

namespace {

class X11PressWatch final : public PressWatch {
public:
    explicit X11PressWatch(std::shared_ptr<X11Link> link, uint8_t opcode) : link_(std::move(link)), opcode_(opcode) {}
    ~X11PressWatch() override { stop(); }

    void start() override
    {
        if (handler_) return;
        handler_ = link_->addHandler([this](const xcb_generic_event_t* event) { return handle(event); });
        const uint32_t before = selectedMask();
        added_ = (before & XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) == 0;
        if (added_) select(before | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
    }

    void stop() override
    {
        if (!handler_) return;
        link_->removeHandler(handler_);
        handler_ = 0;
        // Whoever else on this connection asked for raw presses keeps them.
        if (added_) select(selectedMask() & ~uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS));
        added_ = false;
    }

private:
    struct Mask {
        explicit Mask(uint32_t selected) : bits(selected)
        {
            head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
            head.mask_len = 1;
        }
        xcb_input_event_mask_t head{};
        uint32_t bits;
    };

    void select(uint32_t bits)
    {
        Mask mask(bits);
        xcb_input_xi_select_events(link_->connection(), link_->root(), 1, &mask.head);
        xcb_flush(link_->connection());
    }

    uint32_t selectedMask()
    {
        xcb_connection_t* c = link_->connection();
        xcb_input_xi_get_selected_events_reply_t* reply =
            xcb_input_xi_get_selected_events_reply(c, xcb_input_xi_get_selected_events(c, link_->root()), nullptr);
        uint32_t bits = 0;
        if (!reply) return bits;
        for (auto it = xcb_input_xi_get_selected_events_masks_iterator(reply); it.rem; xcb_input_event_mask_next(&it))
            if (it.data->deviceid == XCB_INPUT_DEVICE_ALL_MASTER && it.data->mask_len > 0)
                bits = xcb_input_event_mask_mask(it.data)[0];
        std::free(reply);
        return bits;
    }

    bool handle(const xcb_generic_event_t* event)
    {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != opcode_ || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS) return false;
        const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        // Buttons 4 to 7 are the wheel's turns, not presses.
        if (raw->detail >= 4 && raw->detail <= 7) return false;
        xcb_connection_t* c = link_->connection();
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, link_->root()), nullptr);
        const QPoint at = pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
        std::free(pointer);
        // Told once the event filter has returned: the receiver may stop the watch.
        QMetaObject::invokeMethod(this, [this, at] { Q_EMIT pressed(at); }, Qt::QueuedConnection);
        return false; // others on this connection may want raw presses too
    }

    std::shared_ptr<X11Link> link_;
    uint8_t opcode_;
    int handler_ = 0;
    bool added_ = false;
};

} // namespace

std::unique_ptr<PressWatch> x11PressWatch()
{
    std::shared_ptr<X11Link> link = X11Link::shared();
    if (!link) return nullptr;
    xcb_connection_t* c = link->connection();
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
    if (!input || !input->present) return nullptr;
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 4), nullptr);
    const bool raw = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!raw) return nullptr;
    return std::make_unique<X11PressWatch>(std::move(link), input->major_opcode);
}

} // namespace kestrove::platform
