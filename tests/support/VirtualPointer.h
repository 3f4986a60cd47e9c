#pragma once

// A pointer for a headless wlroots compositor's seat, which has none (support/SwayServer.h).
// Only the programs that build the virtual pointer protocol's code (test_app) include it.

#include "wayland-virtual-pointer-client.h"

#include <QFile>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTest>

#include <wayland-client.h>

#include <cstring>
#include <linux/input-event-codes.h>

namespace kestrove::testing {

// A wlroots virtual pointer on the compositor's seat, on a connection of its own. Each step is
// sent and waited for (a round trip), and the test's event loop runs a little after it, so that
// clients in this process see it too.
class VirtualPointer {
public:
    // `layout`: the size of the compositor's whole output layout, in logical pixels.
    VirtualPointer(const QString& socket, QSize layout) : layout_(layout)
    {
        display_ = wl_display_connect(QFile::encodeName(socket).constData());
        if (!display_) return;
        registry_ = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<VirtualPointer*>(data);
                if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_)
                    self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
                    self->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {},
        };
        wl_registry_add_listener(registry_, &listener, this);
        wl_display_roundtrip(display_);
        if (!manager_) return;
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
        wl_display_roundtrip(display_);
    }

    ~VirtualPointer()
    {
        if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
        if (manager_) zwlr_virtual_pointer_manager_v1_destroy(manager_);
        if (seat_) wl_seat_destroy(seat_);
        if (registry_) wl_registry_destroy(registry_);
        if (display_) wl_display_disconnect(display_);
    }

    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool ready() const { return pointer_ != nullptr; }
    QPoint at() const { return at_; }

    void moveTo(QPoint to, int settleMs = 15)
    {
        at_ = to;
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, tick(), uint32_t(to.x()), uint32_t(to.y()),
                                                uint32_t(layout_.width()), uint32_t(layout_.height()));
        send(settleMs);
    }
    // Moves there in steps, as a hand does.
    void glide(QPoint to, int steps = 12)
    {
        const QPoint from = at_;
        for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * i / steps);
    }
    void press(int settleMs = 30) { button(WL_POINTER_BUTTON_STATE_PRESSED, settleMs); }
    void release(int settleMs = 30) { button(WL_POINTER_BUTTON_STATE_RELEASED, settleMs); }

private:
    void button(uint32_t state, int settleMs)
    {
        zwlr_virtual_pointer_v1_button(pointer_, tick(), BTN_LEFT, state);
        send(settleMs);
    }
    void send(int settleMs)
    {
        zwlr_virtual_pointer_v1_frame(pointer_);
        wl_display_roundtrip(display_);
        if (settleMs > 0) QTest::qWait(settleMs);
    }
    uint32_t tick() { return time_ += 16; }

    QSize layout_;
    QPoint at_;
    uint32_t time_ = 1000;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

} // namespace kestrove::testing
