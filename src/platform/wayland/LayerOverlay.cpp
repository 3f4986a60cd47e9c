/*
 * Connects to the Wayland compositor, binds the globals the overlay draws with and turns the
 * compositor's events into state and Qt signals. connectDisplay makes two round trips, then hands
 * the socket to a QSocketNotifier; from there readEvents dispatches into the static listener
 * tables and flush sends requests out. Listeners find their object through the data pointer, which
 * is the overlay for most but an Output or a Buffer for some. A lost connection is first only
 * marked by connectionLost and torn down later by disconnectDisplay, because the loss can surface
 * while events are being dispatched.
 */
#include "platform/wayland/WaylandOverlay.h"

#include <QAbstractEventDispatcher>
#include <QRect>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/input-event-codes.h>
#include <unistd.h>

namespace kestrove::platform {

namespace {

// Stands for every event handler the overlay has no use for.
constexpr auto ignored = [](void*, auto...) {};

} // namespace

// ---- the listeners

const wl_registry_listener WaylandOverlay::registryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        // Versions are capped at what this code handles: a compositor global offered at 6 is bound
        // at 4, one offered at 3 stays at 3. One offered below 3 is left unbound, and
        // connectDisplay then fails.
        auto* self = static_cast<WaylandOverlay*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 3) {
            // Version 3 sets a buffer's scale.
            self->compositorVersion_ = std::min(version, 4u);
            self->compositor_ = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, self->compositorVersion_));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
            // From version 3 on, the pointer and the keyboard can be released.
            if (version < 3) return;
            // Only the first usable seat is taken. One older than version 3 leaves seat_ null, so
            // a later seat can still fill it.
            self->seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
            wl_seat_add_listener(self->seat_, &seatListener, self);
        } else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
            // The bound version is kept because disconnectDisplay needs it to choose between
            // releasing the data device and merely destroying its proxy.
            self->dataManagerVersion_ = std::min(version, 3u);
            self->dataManager_ = static_cast<wl_data_device_manager*>(
                wl_registry_bind(registry, name, &wl_data_device_manager_interface, self->dataManagerVersion_));
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
            self->layerShell_ = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 4u)));
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
            self->windowShell_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(self->windowShell_, &windowShellListener, self);
        } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
            self->subcompositor_ =
                static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
            self->viewporter_ =
                static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            self->logicalOutputs_ = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
            // Globals come in no fixed order. Outputs announced before this manager get their
            // logical output here, later ones in bindOutput; watchOutput skips those that have
            // one.
            for (Output& output : self->outputs_) self->watchOutput(output);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 3) {
            // Version 3: the scale, and a release.
            self->bindOutput(name, version);
        }
    },
    [](void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<WaylandOverlay*>(data);
        // The registry reports the removal of a global by its number alone, so a number that
        // matches no output belongs to some other global and is ignored.
        auto gone = std::find_if(self->outputs_.begin(), self->outputs_.end(),
                                 [name](const Output& o) { return o.name == name; });
        if (gone == self->outputs_.end()) return;
        // The overlay's output went away: never a surface left where nobody can see it.
        if (self->shown() && self->placedOn_ == gone->output) {
            self->hide();
            Q_EMIT self->closed();
        }
        // The proxies are released before the entry is erased, as the entry holds the only
        // pointers used to release them and is itself the listeners' data.
        releaseOutput(*gone);
        self->outputs_.erase(gone);
    },
};

const wl_output_listener WaylandOverlay::outputListener = {
    ignored, // geometry
    ignored, // mode
    ignored, // done
    [](void* data, wl_output*, int32_t factor) {
        // The data here is the Output entry, not the overlay; its owner field leads back to the
        // overlay.
        auto* output = static_cast<Output*>(data);
        // A factor of 0 or less becomes 1, so the scale can be used as a multiplier or divisor.
        output->scale = std::max(1, factor);
        // The scale changed under a visible overlay, so it goes through the same path as entering
        // the output.
        if (output->owner->shown() && output->owner->placedOn_ == output->output)
            output->owner->enteredOutput(output->output);
    },
    ignored, // name
    ignored, // description
};

const zxdg_output_v1_listener WaylandOverlay::logicalListener = {
    [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        // Position and size are in the compositor's logical coordinates, the space outputAt
        // searches. Until the size arrives it is empty and outputAt passes over the output.
        static_cast<Output*>(data)->position = {x, y};
    },
    [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
        static_cast<Output*>(data)->size = {width, height};
    },
    ignored, // done
    ignored, // name
    ignored, // description
};

const wl_seat_listener WaylandOverlay::seatListener = {
    [](void* data, wl_seat*, uint32_t capabilities) { static_cast<WaylandOverlay*>(data)->seatChanged(capabilities); },
    ignored, // name
};

const wl_pointer_listener WaylandOverlay::pointerListener = {
    [](void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        auto* self = static_cast<WaylandOverlay*>(data);
        // Entering another surface of the app leaves pointerInside_ as it was, and the motion and
        // button handlers rely on that flag because their events name no surface.
        if (!surface || surface != self->surface_) return;
        self->pointerInside_ = true;
        // Wayland sends 24.8 fixed-point numbers and the fraction is cut off: 3264 stands for
        // 12.75 and becomes 12.
        self->pointerAt_ = QPoint(wl_fixed_to_int(x), wl_fixed_to_int(y));
        Q_EMIT self->pointerEntered(self->pointerAt_);
    },
    [](void* data, wl_pointer*, uint32_t, wl_surface*) { static_cast<WaylandOverlay*>(data)->pointerInside_ = false; },
    [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* self = static_cast<WaylandOverlay*>(data);
        if (!self->pointerInside_) return;
        self->pointerAt_ = QPoint(wl_fixed_to_int(x), wl_fixed_to_int(y));
        Q_EMIT self->pointerMoved(self->pointerAt_);
    },
    [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
        auto* self = static_cast<WaylandOverlay*>(data);
        // A button event carries no position, so the press is reported where the pointer was last
        // seen. Any button counts, and releases are ignored.
        if (self->pointerInside_ && state == WL_POINTER_BUTTON_STATE_PRESSED)
            Q_EMIT self->pointerPressed(self->pointerAt_);
    },
    ignored, // axis
    ignored, // frame
    ignored, // axis_source
    ignored, // axis_stop
    ignored, // axis_discrete
    ignored, // axis_value120
};

const wl_keyboard_listener WaylandOverlay::keyboardListener = {
    [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { ::close(fd); }, // the key map: only Escape matters
    [](void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
        auto* self = static_cast<WaylandOverlay*>(data);
        // Keys already held on entry come in the array, which is ignored, so an Escape held down
        // from before does not count as a press.
        self->keyboardInside_ = surface && surface == self->surface_;
    },
    [](void* data, wl_keyboard*, uint32_t, wl_surface*) {
        static_cast<WaylandOverlay*>(data)->keyboardInside_ = false;
    },
    [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
        auto* self = static_cast<WaylandOverlay*>(data);
        // Wayland key codes are the kernel's own input codes, so Escape can be compared directly
        // without reading a key map.
        if (self->keyboardInside_ && key == KEY_ESC && state == WL_KEYBOARD_KEY_STATE_PRESSED)
            Q_EMIT self->escapePressed();
    },
    ignored, // modifiers
    ignored, // repeat_info
};

const wl_data_offer_listener WaylandOverlay::offerListener = {
    [](void* data, wl_data_offer* offer, const char* type) {
        // One type comes per event, so the list grows call by call. An offer no longer in offers_
        // is skipped, here and in the two handlers below.
        if (Offer* known = static_cast<WaylandOverlay*>(data)->offerOf(offer)) known->types << QString::fromUtf8(type);
    },
    [](void* data, wl_data_offer* offer, uint32_t actions) {
        // This is the set of actions the source allows, as a bit mask; the next handler stores the
        // single action the compositor picked.
        if (Offer* known = static_cast<WaylandOverlay*>(data)->offerOf(offer)) known->sourceActions = actions;
    },
    [](void* data, wl_data_offer* offer, uint32_t action) {
        if (Offer* known = static_cast<WaylandOverlay*>(data)->offerOf(offer)) known->action = action;
    },
};

const wl_data_device_listener WaylandOverlay::deviceListener = {
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        auto* self = static_cast<WaylandOverlay*>(data);
        // A new offer is announced before the event that says whether it is a drag or the
        // clipboard. It must be recorded and listened to at once, as its types follow immediately.
        // The listener gets the overlay rather than the entry, so entries may move within offers_.
        self->offers_.push_back(Offer{offer, {}, 0, 0});
        wl_data_offer_add_listener(offer, &offerListener, self);
    },
    [](void* data, wl_data_device*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y,
       wl_data_offer* offer) { static_cast<WaylandOverlay*>(data)->dragEnter(serial, surface, x, y, offer); },
    [](void* data, wl_data_device*) { static_cast<WaylandOverlay*>(data)->dragLeave(); },
    [](void* data, wl_data_device*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* self = static_cast<WaylandOverlay*>(data);
        // After the drop the position stays frozen, so whatever handles the drop keeps working
        // with the point where it happened.
        if (!self->drag_ || self->dragDropped_) return;
        self->dragAt_ = QPoint(wl_fixed_to_int(x), wl_fixed_to_int(y));
        Q_EMIT self->dragMoved(self->dragAt_);
    },
    [](void* data, wl_data_device*) {
        auto* self = static_cast<WaylandOverlay*>(data);
        if (!self->drag_) return;
        // Set before the signal goes out, so code reacting to dropped already sees the drag as
        // dropped.
        self->dragDropped_ = true;
        Q_EMIT self->dropped(self->dragAt_);
    },
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        // The clipboard's offers come too while the overlay has the keyboard; never read here.
        auto* self = static_cast<WaylandOverlay*>(data);
        // A null offer means the clipboard was emptied; the old one is then forgotten and
        // selection_ becomes null. The same offer announced again is kept.
        if (self->selection_ && self->selection_ != offer) self->forgetOffer(self->selection_);
        self->selection_ = offer;
    },
};

const wl_surface_listener WaylandOverlay::surfaceListener = {
    [](void* data, wl_surface*, wl_output* output) { static_cast<WaylandOverlay*>(data)->enteredOutput(output); },
    ignored, // leave
};

const zwlr_layer_surface_v1_listener WaylandOverlay::layerListener = {
    [](void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width, uint32_t height) {
        static_cast<WaylandOverlay*>(data)->configure(serial, width, height);
    },
    [](void* data, zwlr_layer_surface_v1*) {
        auto* self = static_cast<WaylandOverlay*>(data);
        // Hidden first, so whoever receives closed finds the overlay already down and may show it
        // again.
        self->hide();
        Q_EMIT self->closed();
    },
};

const xdg_wm_base_listener WaylandOverlay::windowShellListener = {
    // Unanswered, the desktop takes the app for hung and offers to end it.
    [](void* data, xdg_wm_base* shell, uint32_t serial) {
        // The answer must carry the serial of the ping, and it is flushed at once rather than left
        // until the event loop next goes idle.
        xdg_wm_base_pong(shell, serial);
        static_cast<WaylandOverlay*>(data)->flush();
    },
};

const xdg_surface_listener WaylandOverlay::windowSurfaceListener = {
    [](void* data, xdg_surface*, uint32_t serial) {
        // The serial still has to reach configure, which both the window and the layer surface
        // use; only the source of the size differs.
        auto* self = static_cast<WaylandOverlay*>(data);
        // The window's size is the app's: the desktop's suggestion is not taken.
        self->configure(serial, uint32_t(self->windowSize_.width()), uint32_t(self->windowSize_.height()));
    },
};

const xdg_toplevel_listener WaylandOverlay::toplevelListener = {
    ignored, // configure: its size is the app's, and it has no states that change what it shows
    [](void* data, xdg_toplevel*) {
        auto* self = static_cast<WaylandOverlay*>(data);
        self->hide();
        Q_EMIT self->closed();
    },
};

const wl_buffer_listener WaylandOverlay::bufferListener = {
    [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; },
};

// ---- the connection

bool WaylandOverlay::connectDisplay()
{
    // A broken connection may still be waiting for connectionLost's timer. Dropping it here allows
    // an immediate reconnect, and the timer then finds broken_ cleared and does nothing.
    if (broken_) disconnectDisplay();
    if (display_) return true;
    failure_ = Failure::none;
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        failure_ = Failure::noCompositor;
        return false;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The globals, then what they say of themselves (the outputs' scales and places, the
    // seat's devices), then the data device of the seat.
    const bool answered = wl_display_roundtrip(display_) >= 0 && wl_display_roundtrip(display_) >= 0;
    // Which shell is required depends on the kind: a window needs xdg_wm_base, an overlay the
    // layer shell. Seat and data device manager are not required; without them the connection
    // stands but brings no drags.
    const bool shell = kind_ == Kind::window ? windowShell_ != nullptr : layerShell_ != nullptr;
    if (!answered || !compositor_ || !shm_ || !shell || !subcompositor_ || !viewporter_) {
        // A connection that broke at once is no compositor to show on either.
        failure_ = wl_display_get_error(display_) != 0 ? Failure::noCompositor : Failure::noLayerShell;
        // The failure is recorded first because the error must be read while the display exists.
        // disconnectDisplay copes with a half-built connection and leaves failure_ alone.
        disconnectDisplay();
        return false;
    }
    if (seat_ && dataManager_) {
        dataDevice_ = wl_data_device_manager_get_data_device(dataManager_, seat_);
        wl_data_device_add_listener(dataDevice_, &deviceListener, this);
    }
    notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WaylandOverlay::readEvents);
    // Requests made from anywhere in the app go out before it waits for anything.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        beforeSleep_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &WaylandOverlay::flush);
    // Events already read into the queue would not make the socket readable again, so they are
    // dispatched now instead of waiting for the notifier.
    wl_display_dispatch_pending(display_);
    flush();
    return true;
}

void WaylandOverlay::disconnectDisplay()
{
    if (!display_) return;
    // The overlay's own surface goes first, while the globals and the connection it depends on
    // still exist.
    hide();
    disconnect(beforeSleep_);
    delete notifier_;
    notifier_ = nullptr;
    for (Offer& offer : offers_) wl_data_offer_destroy(offer.offer);
    offers_.clear();
    selection_ = nullptr;
    for (Output& output : outputs_) releaseOutput(output);
    outputs_.clear();
    // Released, where the versions bound have the request, so that the compositor lets go too.
    if (dataDevice_)
        dataManagerVersion_ >= 2 ? wl_data_device_release(dataDevice_) : wl_data_device_destroy(dataDevice_);
    if (pointer_) wl_pointer_release(pointer_);
    if (keyboard_) wl_keyboard_release(keyboard_);
    if (seat_) wl_seat_destroy(seat_);
    if (dataManager_) wl_data_device_manager_destroy(dataManager_);
    if (logicalOutputs_) zxdg_output_manager_v1_destroy(logicalOutputs_);
    if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
    if (windowShell_) xdg_wm_base_destroy(windowShell_);
    if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
    if (viewporter_) wp_viewporter_destroy(viewporter_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    // Comes last, since destroying or releasing a proxy needs a live display.
    wl_display_disconnect(display_);
    // The pointers must be cleared, not just freed: the registry and seat handlers bind only where
    // they find null, and connectDisplay checks them to see what the next compositor offers.
    display_ = nullptr;
    registry_ = nullptr;
    compositor_ = nullptr;
    shm_ = nullptr;
    seat_ = nullptr;
    pointer_ = nullptr;
    keyboard_ = nullptr;
    dataManager_ = nullptr;
    dataDevice_ = nullptr;
    layerShell_ = nullptr;
    windowShell_ = nullptr;
    subcompositor_ = nullptr;
    viewporter_ = nullptr;
    logicalOutputs_ = nullptr;
    // Clearing this also disarms a teardown still queued by connectionLost.
    broken_ = false;
}

void WaylandOverlay::connectionLost()
{
    // Several calls can fail on the same dead connection; only the first one records it and emits
    // closed.
    if (broken_) return;
    const bool wasShown = shown();
    broken_ = true;
    failure_ = Failure::connectionLost;
    // Let go of it out of any event handler: the handlers run inside the connection's dispatch.
    if (notifier_) notifier_->setEnabled(false);
    // The flag is checked again because connectDisplay may have replaced the connection by then,
    // and a fresh one must not be torn down. With this as context, the timer is dropped if the
    // overlay is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (broken_) disconnectDisplay();
    });
    if (wasShown) Q_EMIT closed();
}

void WaylandOverlay::readEvents()
{
    if (!display_ || broken_) return;
    // wl_display_prepare_read returns nonzero when events are already queued. The read is then
    // skipped and the queue dispatched below; the socket stays readable, so the notifier fires
    // again. A successful prepare must be followed by a read, which this pairing ensures.
    if (wl_display_prepare_read(display_) == 0 && wl_display_read_events(display_) < 0) return connectionLost();
    if (wl_display_dispatch_pending(display_) < 0) return connectionLost();
    // Sends what the handlers requested during dispatch. If one of them lost the connection, flush
    // sees broken_ and returns.
    flush();
}

void WaylandOverlay::flush()
{
    if (!display_ || broken_) return;
    // EAGAIN only means the socket is full: the unsent requests stay buffered and go out with a
    // later flush. Other errors end the connection.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) connectionLost();
}

// ---- outputs and the seat

void WaylandOverlay::bindOutput(uint32_t name, uint32_t version)
{
    // The entry is created in place before binding because its address becomes the listeners'
    // data. Entries must therefore keep their address while others are added or removed.
    Output& output = outputs_.emplace_back();
    output.owner = this;
    output.name = name;
    output.output =
        static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, 3u)));
    wl_output_add_listener(output.output, &outputListener, &output);
    if (logicalOutputs_) watchOutput(output);
}

void WaylandOverlay::releaseOutput(Output& output)
{
    // The logical output is an extension of the wl_output, so it goes first.
    if (output.logical) zxdg_output_v1_destroy(output.logical);
    wl_output_release(output.output);
}

void WaylandOverlay::watchOutput(Output& output)
{
    if (output.logical || !logicalOutputs_) return;
    output.logical = zxdg_output_manager_v1_get_xdg_output(logicalOutputs_, output.output);
    zxdg_output_v1_add_listener(output.logical, &logicalListener, &output);
}

WaylandOverlay::Output* WaylandOverlay::outputAt(std::optional<QPoint> pointer)
{
    if (!pointer) return nullptr;
    // Edges are half-open: with two 1920 wide screens side by side, x = 1919 is on the first and x
    // = 1920 on the second. A point in a gap between screens gives null.
    for (Output& output : outputs_)
        if (!output.size.isEmpty() && QRect(output.position, output.size).contains(*pointer)) return &output;
    return nullptr;
}

WaylandOverlay::Output* WaylandOverlay::outputOf(wl_output* output)
{
    for (Output& known : outputs_)
        if (known.output == output) return &known;
    return nullptr;
}

void WaylandOverlay::seatChanged(uint32_t capabilities)
{
    // A pointer or a keyboard may come and go while the app runs (a virtual one, a tablet's).
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    // The event carries the full set of capabilities, so it is compared with what is already held;
    // a repeated set changes nothing.
    if (pointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &pointerListener, this);
    } else if (!pointer && pointer_) {
        wl_pointer_release(pointer_);
        pointer_ = nullptr;
        // No leave event arrives for a released pointer, so the flag is cleared by hand. The
        // keyboard below is treated the same way.
        pointerInside_ = false;
    }
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (keyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &keyboardListener, this);
    } else if (!keyboard && keyboard_) {
        wl_keyboard_release(keyboard_);
        keyboard_ = nullptr;
        keyboardInside_ = false;
    }
}

std::unique_ptr<LayerOverlay> makeLayerOverlay()
{
    return std::make_unique<WaylandOverlay>(WaylandOverlay::Kind::overlay);
}

std::unique_ptr<LayerOverlay> makeDialWindow()
{
    // The same class serves both; the kind decides which shell connectDisplay insists on.
    return std::make_unique<WaylandOverlay>(WaylandOverlay::Kind::window);
}

} // namespace kestrove::platform
