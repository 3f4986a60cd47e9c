#include "platform/wayland/LayerOverlay.h"

#include "wayland-layer-shell-client.h"
#include "wayland-viewporter-client.h"
#include "wayland-xdg-output-client.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QSocketNotifier>
#include <QTimer>

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <list>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrove::platform {

namespace {

// The drag's file list is small; a source that sends more, or takes longer, is not waited for.
constexpr qsizetype dragDataLimit = 4 << 20;
constexpr int dragDataTimeoutMs = 3000;

// Stands for every event handler the overlay has no use for.
constexpr auto ignored = [](void*, auto...) {};

class WaylandOverlay final : public LayerOverlay {
public:
    WaylandOverlay() = default;
    ~WaylandOverlay() override { disconnectDisplay(); }

    bool show(std::optional<QPoint> pointer) override;
    void hide() override;
    bool shown() const override { return surface_ != nullptr && !broken_; }
    Failure failure() const override { return failure_; }
    QSize size() const override { return configured_ && !broken_ ? size_ : QSize(); }
    int scale() const override { return scale_; }
    bool draw(const QImage& image, QPoint at) override;
    void takeKeyboard() override;
    void acceptDrop(bool accept) override;
    void receive(const QString& mimeType, Received done) override;
    void finishDrop(bool taken) override;

private:
    struct Output {
        WaylandOverlay* owner = nullptr;
        uint32_t name = 0;
        wl_output* output = nullptr;
        zxdg_output_v1* logical = nullptr;
        int scale = 1;
        QPoint position;
        QSize size;
    };
    struct Buffer {
        WaylandOverlay* owner = nullptr;
        wl_buffer* buffer = nullptr;
        uchar* memory = nullptr;
        size_t bytes = 0;
        QSize pixels;
        bool busy = false;
    };
    struct Offer {
        wl_data_offer* offer = nullptr;
        QStringList types;
        uint32_t sourceActions = 0;
        uint32_t action = 0;
    };

    bool connectDisplay();
    void disconnectDisplay();
    // The connection broke: the overlay is gone, and the next show connects anew.
    void connectionLost();
    void readEvents();
    void flush();
    void bindOutput(uint32_t name, uint32_t version);
    static void releaseOutput(Output& output);
    void watchOutput(Output& output);
    Output* outputAt(std::optional<QPoint> pointer);
    Output* outputOf(wl_output* output);
    void seatChanged(uint32_t capabilities);
    void configure(uint32_t serial, uint32_t width, uint32_t height);
    void enteredOutput(wl_output* output);
    Buffer* freeBuffer(QSize pixels);
    bool makeBuffer(Buffer& buffer, QSize pixels);
    void dropBuffer(Buffer& buffer);
    Offer* offerOf(wl_data_offer* offer);
    void forgetOffer(wl_data_offer* offer);
    void dragEnter(uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y, wl_data_offer* offer);
    void dragLeave();
    void endDrag();
    // Whether the drag's source and this side agree on copying (or on asking, when the source
    // lets the user choose): never a move, which would delete the user's files after the drop.
    static uint32_t actionsFor(const Offer& offer);

    static const wl_registry_listener registryListener;
    static const wl_output_listener outputListener;
    static const zxdg_output_v1_listener logicalListener;
    static const wl_seat_listener seatListener;
    static const wl_pointer_listener pointerListener;
    static const wl_keyboard_listener keyboardListener;
    static const wl_data_device_listener deviceListener;
    static const wl_data_offer_listener offerListener;
    static const wl_surface_listener surfaceListener;
    static const zwlr_layer_surface_v1_listener layerListener;
    static const wl_buffer_listener bufferListener;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    uint32_t compositorVersion_ = 0;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_data_device_manager* dataManager_ = nullptr;
    uint32_t dataManagerVersion_ = 0;
    wl_data_device* dataDevice_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    zxdg_output_manager_v1* logicalOutputs_ = nullptr;
    std::list<Output> outputs_;
    QSocketNotifier* notifier_ = nullptr;
    QMetaObject::Connection beforeSleep_;
    bool broken_ = false; // the connection broke; it goes once out of the event handlers
    Failure failure_ = Failure::none;

    // The overlay is a clear surface over the whole output, one clear pixel stretched to its
    // size, and above it the dial's own small surface, which takes no input: every event of
    // the pointer and the drag is the overlay's. Full-output buffers would cost tens of
    // megabytes on a large screen, and a copy of that size for every frame.
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wl_surface* dialSurface_ = nullptr;
    wl_subsurface* dialPlace_ = nullptr;
    wl_output* placedOn_ = nullptr; // the output asked for, if any
    bool configured_ = false;
    QSize size_;
    int scale_ = 1;
    Buffer clear_;
    std::array<Buffer, 2> buffers_;
    std::optional<QPoint> dialAt_;

    bool pointerInside_ = false;
    QPoint pointerAt_;
    bool keyboardInside_ = false;

    std::list<Offer> offers_;
    wl_data_offer* selection_ = nullptr;
    wl_data_offer* drag_ = nullptr;
    uint32_t dragSerial_ = 0;
    QPoint dragAt_;
    bool dragDropped_ = false;
    QString wantedType_;
};

// ---- the listeners

const wl_registry_listener WaylandOverlay::registryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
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
            self->seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
            wl_seat_add_listener(self->seat_, &seatListener, self);
        } else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
            self->dataManagerVersion_ = std::min(version, 3u);
            self->dataManager_ = static_cast<wl_data_device_manager*>(
                wl_registry_bind(registry, name, &wl_data_device_manager_interface, self->dataManagerVersion_));
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
            self->layerShell_ = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 4u)));
        } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
            self->subcompositor_ =
                static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
            self->viewporter_ =
                static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            self->logicalOutputs_ = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
            for (Output& output : self->outputs_) self->watchOutput(output);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 3) {
            // Version 3: the scale, and a release.
            self->bindOutput(name, version);
        }
    },
    [](void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<WaylandOverlay*>(data);
        auto gone = std::find_if(self->outputs_.begin(), self->outputs_.end(),
                                 [name](const Output& o) { return o.name == name; });
        if (gone == self->outputs_.end()) return;
        // The overlay's output went away: never a surface left where nobody can see it.
        if (self->shown() && self->placedOn_ == gone->output) {
            self->hide();
            Q_EMIT self->closed();
        }
        releaseOutput(*gone);
        self->outputs_.erase(gone);
    },
};

const wl_output_listener WaylandOverlay::outputListener = {
    ignored, // geometry
    ignored, // mode
    ignored, // done
    [](void* data, wl_output*, int32_t factor) {
        auto* output = static_cast<Output*>(data);
        output->scale = std::max(1, factor);
        if (output->owner->shown() && output->owner->placedOn_ == output->output)
            output->owner->enteredOutput(output->output);
    },
    ignored, // name
    ignored, // description
};

const zxdg_output_v1_listener WaylandOverlay::logicalListener = {
    [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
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
        if (!surface || surface != self->surface_) return;
        self->pointerInside_ = true;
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
        self->keyboardInside_ = surface && surface == self->surface_;
    },
    [](void* data, wl_keyboard*, uint32_t, wl_surface*) {
        static_cast<WaylandOverlay*>(data)->keyboardInside_ = false;
    },
    [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
        auto* self = static_cast<WaylandOverlay*>(data);
        if (self->keyboardInside_ && key == KEY_ESC && state == WL_KEYBOARD_KEY_STATE_PRESSED)
            Q_EMIT self->escapePressed();
    },
    ignored, // modifiers
    ignored, // repeat_info
};

const wl_data_offer_listener WaylandOverlay::offerListener = {
    [](void* data, wl_data_offer* offer, const char* type) {
        if (Offer* known = static_cast<WaylandOverlay*>(data)->offerOf(offer)) known->types << QString::fromUtf8(type);
    },
    [](void* data, wl_data_offer* offer, uint32_t actions) {
        if (Offer* known = static_cast<WaylandOverlay*>(data)->offerOf(offer)) known->sourceActions = actions;
    },
    [](void* data, wl_data_offer* offer, uint32_t action) {
        if (Offer* known = static_cast<WaylandOverlay*>(data)->offerOf(offer)) known->action = action;
    },
};

const wl_data_device_listener WaylandOverlay::deviceListener = {
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        auto* self = static_cast<WaylandOverlay*>(data);
        self->offers_.push_back(Offer{offer, {}, 0, 0});
        wl_data_offer_add_listener(offer, &offerListener, self);
    },
    [](void* data, wl_data_device*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y,
       wl_data_offer* offer) { static_cast<WaylandOverlay*>(data)->dragEnter(serial, surface, x, y, offer); },
    [](void* data, wl_data_device*) { static_cast<WaylandOverlay*>(data)->dragLeave(); },
    [](void* data, wl_data_device*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* self = static_cast<WaylandOverlay*>(data);
        if (!self->drag_ || self->dragDropped_) return;
        self->dragAt_ = QPoint(wl_fixed_to_int(x), wl_fixed_to_int(y));
        Q_EMIT self->dragMoved(self->dragAt_);
    },
    [](void* data, wl_data_device*) {
        auto* self = static_cast<WaylandOverlay*>(data);
        if (!self->drag_) return;
        self->dragDropped_ = true;
        Q_EMIT self->dropped(self->dragAt_);
    },
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        // The clipboard's offers come too while the overlay has the keyboard; never read here.
        auto* self = static_cast<WaylandOverlay*>(data);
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
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0 || !compositor_ || !shm_ ||
        !layerShell_ || !subcompositor_ || !viewporter_) {
        // A connection that broke at once is no compositor to show on either.
        failure_ = wl_display_get_error(display_) != 0 ? Failure::noCompositor : Failure::noLayerShell;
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
    wl_display_dispatch_pending(display_);
    flush();
    return true;
}

void WaylandOverlay::disconnectDisplay()
{
    if (!display_) return;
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
    if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
    if (viewporter_) wp_viewporter_destroy(viewporter_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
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
    subcompositor_ = nullptr;
    viewporter_ = nullptr;
    logicalOutputs_ = nullptr;
    broken_ = false;
}

void WaylandOverlay::connectionLost()
{
    if (broken_) return;
    const bool wasShown = shown();
    broken_ = true;
    failure_ = Failure::connectionLost;
    // Let go of it out of any event handler: the handlers run inside the connection's dispatch.
    if (notifier_) notifier_->setEnabled(false);
    QTimer::singleShot(0, this, [this] {
        if (broken_) disconnectDisplay();
    });
    if (wasShown) Q_EMIT closed();
}

void WaylandOverlay::readEvents()
{
    if (!display_ || broken_) return;
    if (wl_display_prepare_read(display_) == 0 && wl_display_read_events(display_) < 0) return connectionLost();
    if (wl_display_dispatch_pending(display_) < 0) return connectionLost();
    flush();
}

void WaylandOverlay::flush()
{
    if (!display_ || broken_) return;
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) connectionLost();
}

// ---- outputs and the seat

void WaylandOverlay::bindOutput(uint32_t name, uint32_t version)
{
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
    if (pointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &pointerListener, this);
    } else if (!pointer && pointer_) {
        wl_pointer_release(pointer_);
        pointer_ = nullptr;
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

// ---- the surface

bool WaylandOverlay::show(std::optional<QPoint> pointer)
{
    if (!connectDisplay()) return false;
    if (surface_) return true;
    Output* output = outputAt(pointer);
    placedOn_ = output ? output->output : nullptr;
    scale_ = output ? output->scale : 1;
    surface_ = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(surface_, &surfaceListener, this);
    viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(layerShell_, surface_, placedOn_, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                   "kestrove-dial");
    zwlr_layer_surface_v1_add_listener(layer_, &layerListener, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    // Over the panels and bars too, none of them moved for it.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    dialSurface_ = wl_compositor_create_surface(compositor_);
    dialPlace_ = wl_subcompositor_get_subsurface(subcompositor_, dialSurface_, surface_);
    // Its frames show as they come, not with the overlay's next commit.
    wl_subsurface_set_desync(dialPlace_);
    wl_region* nothing = wl_compositor_create_region(compositor_);
    wl_surface_set_input_region(dialSurface_, nothing);
    wl_region_destroy(nothing);
    wl_surface_commit(dialSurface_);
    wl_surface_commit(surface_);
    flush();
    return true;
}

void WaylandOverlay::hide()
{
    if (drag_) endDrag();
    if (dialPlace_) wl_subsurface_destroy(dialPlace_);
    if (dialSurface_) wl_surface_destroy(dialSurface_);
    if (viewport_) wp_viewport_destroy(viewport_);
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    for (Buffer& buffer : buffers_) dropBuffer(buffer);
    dropBuffer(clear_);
    dialPlace_ = nullptr;
    dialSurface_ = nullptr;
    viewport_ = nullptr;
    layer_ = nullptr;
    surface_ = nullptr;
    placedOn_ = nullptr;
    configured_ = false;
    size_ = {};
    dialAt_.reset();
    pointerInside_ = false;
    keyboardInside_ = false;
    flush();
}

void WaylandOverlay::configure(uint32_t serial, uint32_t width, uint32_t height)
{
    zwlr_layer_surface_v1_ack_configure(layer_, serial);
    const QSize size{int(width), int(height)};
    if (size.isEmpty() || (configured_ && size == size_)) {
        wl_surface_commit(surface_);
        return;
    }
    size_ = size;
    // The surface maps with its first buffer, at once the drag's target over the whole output.
    if (!clear_.buffer && !makeBuffer(clear_, QSize(1, 1))) return connectionLost();
    wp_viewport_set_destination(viewport_, size_.width(), size_.height());
    wl_surface_attach(surface_, clear_.buffer, 0, 0);
    wl_surface_damage(surface_, 0, 0, size_.width(), size_.height());
    wl_surface_commit(surface_);
    configured_ = true;
    flush();
}

void WaylandOverlay::enteredOutput(wl_output* output)
{
    // The compositor's choice of output is known once the surface enters it; whoever draws on
    // the overlay draws at scale() from then on.
    if (!placedOn_) placedOn_ = output;
    if (const Output* on = outputOf(output)) scale_ = on->scale;
}

WaylandOverlay::Buffer* WaylandOverlay::freeBuffer(QSize pixels)
{
    for (Buffer& buffer : buffers_)
        if (!buffer.busy && buffer.buffer && buffer.pixels == pixels) return &buffer;
    for (Buffer& buffer : buffers_)
        if (!buffer.busy) return makeBuffer(buffer, pixels) ? &buffer : nullptr;
    return nullptr;
}

bool WaylandOverlay::makeBuffer(Buffer& buffer, QSize pixels)
{
    dropBuffer(buffer);
    const int stride = pixels.width() * 4;
    const size_t bytes = size_t(stride) * size_t(pixels.height());
    const int fd = ::memfd_create("kestrove-overlay", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (::ftruncate(fd, off_t(bytes)) != 0) {
        ::close(fd);
        return false;
    }
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int32_t(bytes));
    buffer.buffer = wl_shm_pool_create_buffer(pool, 0, pixels.width(), pixels.height(), stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    buffer.owner = this;
    buffer.memory = static_cast<uchar*>(memory);
    buffer.bytes = bytes;
    buffer.pixels = pixels;
    buffer.busy = false;
    wl_buffer_add_listener(buffer.buffer, &bufferListener, &buffer);
    return true;
}

void WaylandOverlay::dropBuffer(Buffer& buffer)
{
    if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
    if (buffer.memory) ::munmap(buffer.memory, buffer.bytes);
    buffer = Buffer{};
}

bool WaylandOverlay::draw(const QImage& image, QPoint at)
{
    if (!shown() || !configured_) return false;
    if (image.isNull()) {
        wl_surface_attach(dialSurface_, nullptr, 0, 0);
        wl_surface_commit(dialSurface_);
        flush();
        return true;
    }
    Buffer* buffer = freeBuffer(image.size());
    if (!buffer) return false;
    // ARGB8888 is premultiplied, in the byte order of the machine: Qt's premultiplied ARGB32.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qsizetype row = qsizetype(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(buffer->memory + y * row, pixels.constScanLine(y), size_t(row));
    wl_surface_set_buffer_scale(dialSurface_, scale_);
    wl_surface_attach(dialSurface_, buffer->buffer, 0, 0);
    wl_surface_damage(dialSurface_, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(dialSurface_);
    buffer->busy = true;
    // A place takes effect with the overlay's own next commit, and sway (1.7) shows a
    // sub-surface's new frame only once the overlay itself commits, damaged where it lies.
    if (dialAt_ != at) wl_subsurface_set_position(dialPlace_, at.x(), at.y());
    const QSize logical = image.size() / scale_;
    if (dialAt_ && dialAt_ != at)
        wl_surface_damage(surface_, dialAt_->x(), dialAt_->y(), logical.width(), logical.height());
    wl_surface_damage(surface_, at.x(), at.y(), logical.width(), logical.height());
    wl_surface_commit(surface_);
    dialAt_ = at;
    flush();
    return true;
}

void WaylandOverlay::takeKeyboard()
{
    if (!layer_) return;
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    wl_surface_commit(surface_);
    flush();
}

// ---- the drag

WaylandOverlay::Offer* WaylandOverlay::offerOf(wl_data_offer* offer)
{
    for (Offer& known : offers_)
        if (known.offer == offer) return &known;
    return nullptr;
}

void WaylandOverlay::forgetOffer(wl_data_offer* offer)
{
    offers_.remove_if([offer](const Offer& known) { return known.offer == offer; });
    wl_data_offer_destroy(offer);
}

uint32_t WaylandOverlay::actionsFor(const Offer& offer)
{
    uint32_t actions = 0;
    if (offer.sourceActions & WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY) actions |= WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY;
    if (actions && (offer.sourceActions & WL_DATA_DEVICE_MANAGER_DND_ACTION_ASK))
        actions |= WL_DATA_DEVICE_MANAGER_DND_ACTION_ASK;
    return actions;
}

void WaylandOverlay::dragEnter(uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y, wl_data_offer* offer)
{
    if (drag_) endDrag();
    if (!offer) return; // a drag within one program offers nothing to others
    if (!surface || surface != surface_) {
        forgetOffer(offer);
        return;
    }
    drag_ = offer;
    dragSerial_ = serial;
    dragDropped_ = false;
    dragAt_ = QPoint(wl_fixed_to_int(x), wl_fixed_to_int(y));
    wantedType_.clear();
    const Offer* known = offerOf(offer);
    const QStringList types = known ? known->types : QStringList();
    wl_data_offer_accept(drag_, serial, nullptr);
    if (dataManagerVersion_ >= 3 && known)
        wl_data_offer_set_actions(drag_, actionsFor(*known),
                                  actionsFor(*known) ? WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY : 0);
    flush();
    Q_EMIT dragEntered(dragAt_, types);
}

void WaylandOverlay::dragLeave()
{
    // After a drop the offer stays until finishDrop: its data may still be read.
    if (!drag_ || dragDropped_) return;
    endDrag();
    Q_EMIT dragLeft();
}

void WaylandOverlay::endDrag()
{
    forgetOffer(drag_);
    drag_ = nullptr;
    dragDropped_ = false;
    flush();
}

void WaylandOverlay::acceptDrop(bool accept)
{
    if (!drag_ || dragDropped_) return;
    const Offer* known = offerOf(drag_);
    QString type = wantedType_;
    if (type.isEmpty() && known && !known->types.isEmpty()) type = known->types.first();
    const bool possible = accept && known && actionsFor(*known) && !type.isEmpty();
    wl_data_offer_accept(drag_, dragSerial_, possible ? type.toUtf8().constData() : nullptr);
    flush();
}

void WaylandOverlay::receive(const QString& mimeType, Received done)
{
    int ends[2];
    if (!drag_ || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        QTimer::singleShot(0, this, [done] { done(std::nullopt); });
        return;
    }
    wantedType_ = mimeType;
    wl_data_offer_receive(drag_, mimeType.toUtf8().constData(), ends[1]);
    // The request carries a copy of the descriptor; the source writes into that one.
    flush();
    ::close(ends[1]);
    readPipe(ends[0], dragDataLimit, dragDataTimeoutMs, this, std::move(done));
}

void WaylandOverlay::finishDrop(bool taken)
{
    if (!drag_ || !dragDropped_) return;
    const Offer* known = offerOf(drag_);
    if (taken && dataManagerVersion_ >= 3 && known && actionsFor(*known)) {
        // Asked to choose (Alt held on some desktops): a copy.
        if (known->action == WL_DATA_DEVICE_MANAGER_DND_ACTION_ASK)
            wl_data_offer_set_actions(drag_, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY,
                                      WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
        wl_data_offer_finish(drag_);
    }
    endDrag();
}

} // namespace

std::unique_ptr<LayerOverlay> makeLayerOverlay()
{
    return std::make_unique<WaylandOverlay>();
}

} // namespace kestrove::platform
