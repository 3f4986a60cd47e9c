#pragma once

#include "platform/wayland/LayerOverlay.h"

#include "wayland-layer-shell-client.h"
#include "wayland-viewporter-client.h"
#include "wayland-xdg-output-client.h"
#include "wayland-xdg-shell-client.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <wayland-client.h>

#include <array>
#include <cstdint>
#include <list>
#include <optional>

namespace kestrove::platform {

// The layer-shell overlay, or the dial window, on a Wayland connection of its own. Only this
// folder sees it: the app holds a LayerOverlay from makeLayerOverlay or makeDialWindow. Its connection, outputs and seat are in
// LayerOverlay.cpp, its surface and buffers in OverlaySurface.cpp, the drag in OverlayDrag.cpp.
class WaylandOverlay final : public LayerOverlay {
public:
    enum class Kind { overlay, window };

    explicit WaylandOverlay(Kind kind) : kind_(kind) {}
    ~WaylandOverlay() override { disconnectDisplay(); }

    bool show(std::optional<QPoint> pointer, QSize window) override;
    bool isWindow() const override { return kind_ == Kind::window; }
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
    // Makes the surface a layer surface, or a dial window.
    void makeRole();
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
    static const xdg_wm_base_listener windowShellListener;
    static const xdg_surface_listener windowSurfaceListener;
    static const xdg_toplevel_listener toplevelListener;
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
    const Kind kind_;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    xdg_wm_base* windowShell_ = nullptr;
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
    xdg_surface* windowSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    QSize windowSize_; // a dial window's, as shown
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

} // namespace kestrove::platform
