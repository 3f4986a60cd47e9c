/*
 * Builds the overlay's surfaces and puts the dial's pixels on them through shared memory. show()
 * commits them with no buffer, and nothing is visible until the compositor answers: configure()
 * then attaches the clear pixel and sets configured_, without which draw() refuses. From there
 * each frame goes into one of the buffers_ that is not busy. hide() takes it all down and leaves
 * the fields ready for another show().
 */
#include "platform/wayland/WaylandOverlay.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrove::platform {

// ---- the surface

bool WaylandOverlay::show(std::optional<QPoint> pointer, QSize window)
{
    if (!connectDisplay()) return false;
    // While a surface exists the new pointer and size are ignored; moving the overlay takes a
    // hide() first.
    if (surface_) return true;
    // A dial window goes where the desktop puts it, on whichever output that is.
    Output* output = kind_ == Kind::overlay ? outputAt(pointer) : nullptr;
    placedOn_ = output ? output->output : nullptr;
    scale_ = output ? output->scale : 1;
    // To xdg-shell a limit of 0 means no limit and a negative one is a protocol error, so an empty
    // size is raised: 0 by 300 becomes 1 by 300.
    windowSize_ = window.expandedTo(QSize(1, 1));
    surface_ = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(surface_, &surfaceListener, this);
    viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
    makeRole();
    dialSurface_ = wl_compositor_create_surface(compositor_);
    dialPlace_ = wl_subcompositor_get_subsurface(subcompositor_, dialSurface_, surface_);
    // Its frames show as they come, not with the overlay's next commit.
    wl_subsurface_set_desync(dialPlace_);
    // An empty region lets input through to the surface below; with no region set, the whole dial
    // surface would take it.
    wl_region* nothing = wl_compositor_create_region(compositor_);
    wl_surface_set_input_region(dialSurface_, nothing);
    wl_region_destroy(nothing);
    wl_surface_commit(dialSurface_);
    // This commit, with the role set and no buffer attached, is what asks the compositor for the
    // first configure.
    wl_surface_commit(surface_);
    flush();
    return true;
}

void WaylandOverlay::makeRole()
{
    if (kind_ == Kind::window) {
        windowSurface_ = xdg_wm_base_get_xdg_surface(windowShell_, surface_);
        xdg_surface_add_listener(windowSurface_, &windowSurfaceListener, this);
        toplevel_ = xdg_surface_get_toplevel(windowSurface_);
        xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
        xdg_toplevel_set_title(toplevel_, "Kestrove");
        xdg_toplevel_set_app_id(toplevel_, kDialWindowAppId);
        // One size only, so that the desktop neither tiles nor maximizes it.
        xdg_toplevel_set_min_size(toplevel_, windowSize_.width(), windowSize_.height());
        xdg_toplevel_set_max_size(toplevel_, windowSize_.width(), windowSize_.height());
        return;
    }
    layer_ = zwlr_layer_shell_v1_get_layer_surface(layerShell_, surface_, placedOn_, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                   "kestrove-dial");
    zwlr_layer_surface_v1_add_listener(layer_, &layerListener, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Size 0 leaves the size to the compositor, which is allowed only because the surface is
    // anchored to opposite edges on both axes.
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    // Over the panels and bars too, none of them moved for it.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
}

// Role objects go before the wl_surface they belong to, and the toplevel before its xdg_surface,
// as the protocols demand. Each pointer is tested, so what was not made, or is already gone, is
// skipped.
void WaylandOverlay::hide()
{
    if (drag_) endDrag();
    if (dialPlace_) wl_subsurface_destroy(dialPlace_);
    if (dialSurface_) wl_surface_destroy(dialSurface_);
    if (viewport_) wp_viewport_destroy(viewport_);
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (toplevel_) xdg_toplevel_destroy(toplevel_);
    if (windowSurface_) xdg_surface_destroy(windowSurface_);
    if (surface_) wl_surface_destroy(surface_);
    for (Buffer& buffer : buffers_) dropBuffer(buffer);
    dropBuffer(clear_);
    dialPlace_ = nullptr;
    dialSurface_ = nullptr;
    viewport_ = nullptr;
    layer_ = nullptr;
    toplevel_ = nullptr;
    windowSurface_ = nullptr;
    surface_ = nullptr;
    placedOn_ = nullptr;
    configured_ = false;
    size_ = {};
    // The next show makes a new sub-surface at (0, 0), so its first draw must send the place
    // again.
    dialAt_.reset();
    pointerInside_ = false;
    keyboardInside_ = false;
    flush();
}

void WaylandOverlay::configure(uint32_t serial, uint32_t width, uint32_t height)
{
    if (layer_)
        zwlr_layer_surface_v1_ack_configure(layer_, serial);
    else
        xdg_surface_ack_configure(windowSurface_, serial);
    const QSize size{int(width), int(height)};
    // An empty or repeated size needs no new buffer, but the acknowledgement takes effect only
    // with a commit.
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

// Prefers an idle buffer of the right size, then remakes an idle one of another: a 200 by 200
// buffer is replaced when 400 by 400 is wanted. Null when both are busy or the memory can't be
// had.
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
    // Four bytes a pixel with no padding: 300 by 200 gives a stride of 1200 and 240000 bytes.
    const int stride = pixels.width() * 4;
    const size_t bytes = size_t(stride) * size_t(pixels.height());
    const int fd = ::memfd_create("kestrove-overlay", MFD_CLOEXEC);
    if (fd < 0) return false;
    // The file grows with zero bytes, which are transparent in ARGB8888, so clear_ needs no
    // painting.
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
    // The listener is given the Buffer's address, so a Buffer must stay in place while it has a
    // wl_buffer.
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
    // A null image takes the dial away but leaves the overlay mapped and receiving input.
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
    // From this commit the compositor may read the memory, so freeBuffer passes the buffer over
    // while it is marked.
    buffer->busy = true;
    // A place takes effect with the overlay's own next commit, and sway (1.7) shows a
    // sub-surface's new frame only once the overlay itself commits, damaged where it lies.
    if (dialAt_ != at) wl_subsurface_set_position(dialPlace_, at.x(), at.y());
    // Damage on the overlay is in logical pixels: a 600-pixel image at scale 2 covers 300. When
    // the dial moved, the place it left is damaged as well.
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
    // A dial window has no layer_ and asks for nothing here.
    if (!layer_) return;
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    wl_surface_commit(surface_);
    flush();
}

} // namespace kestrove::platform
