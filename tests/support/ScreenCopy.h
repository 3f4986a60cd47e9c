/*
 * Connects to the compositor, collects the three globals it needs and requests one frame. The
 * compositor first describes the buffer it wants, then fills shared memory of that size, and the
 * result is copied into a QImage. The callbacks only store what they hear in one State; the
 * function drives them by dispatching events and blocks at each stage until the awaited event, a
 * failure or a lost connection. All protocol objects and memory are released before it returns.
 */
#pragma once

// A picture of what a wlroots compositor shows on its first output, taken through its screen
// copy protocol on a connection of the test's own. Only the programs that build that
// protocol's code (test_app) include it.

#include "wayland-screencopy-client.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <wayland-client.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrove::testing {

// Null when the compositor has no screen copy or the copy failed.
inline QImage copyScreen(const QString& socket)
{
    // Lives on the stack although the callbacks hold its address: they run only while this
    // function dispatches events.
    struct State {
        wl_shm* shm = nullptr;
        wl_output* output = nullptr;
        zwlr_screencopy_manager_v1* manager = nullptr;
        uint32_t format = 0, width = 0, height = 0, stride = 0;
        bool offered = false, done = false, failed = false, inverted = false;
    } st;
    wl_display* display = wl_display_connect(QFile::encodeName(socket).constData());
    if (!display) return {};
    wl_registry* registry = wl_display_get_registry(display);
    // Static because libwayland keeps the pointer to the listener rather than a copy of it.
    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
            auto* s = static_cast<State*>(data);
            // Globals are announced one by one in no promised order, so each is picked by its
            // interface name. Later outputs are passed over once one is bound.
            if (std::strcmp(interface, wl_shm_interface.name) == 0)
                s->shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
            else if (std::strcmp(interface, wl_output_interface.name) == 0 && !s->output)
                s->output = static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 1));
            else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
                s->manager = static_cast<zwlr_screencopy_manager_v1*>(
                    wl_registry_bind(r, name, &zwlr_screencopy_manager_v1_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry, &registryListener, &st);
    // The registry's announcements come before the reply to this round trip, so a global still
    // null afterwards is one the compositor doesn't have.
    wl_display_roundtrip(display);
    QImage picture;
    if (st.shm && st.output && st.manager) {
        // The 0 leaves the mouse pointer out of the picture.
        zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output(st.manager, 0, st.output);
        // The manager is bound at version 1, where the single buffer event is the whole offer. The
        // last three callbacks belong to later versions and do nothing, but the table has to be
        // filled.
        static const zwlr_screencopy_frame_v1_listener frameListener = {
            [](void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
               uint32_t stride) {
                auto* s = static_cast<State*>(data);
                s->format = format, s->width = width, s->height = height, s->stride = stride, s->offered = true;
            },
            [](void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
                static_cast<State*>(data)->inverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
            },
            [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
                static_cast<State*>(data)->done = true;
            },
            [](void* data, zwlr_screencopy_frame_v1*) { static_cast<State*>(data)->failed = true; },
            [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
            [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
            [](void*, zwlr_screencopy_frame_v1*) {},
        };
        zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, &st);
        // Dispatching sleeps until events arrive and returns -1 when the connection breaks, which
        // ends the wait instead of hanging the test.
        while (!st.offered && !st.failed && wl_display_dispatch(display) >= 0) {}
        // Rows may be padded, so the size comes from the stride: 5120 bytes by 800 rows is
        // 4096000. Widening first keeps the product out of 32-bit arithmetic.
        const size_t bytes = size_t(st.stride) * st.height;
        const int fd = st.offered ? ::memfd_create("kestrove-screen", MFD_CLOEXEC) : -1;
        // A new memfd is empty and has to be grown before it is mapped. A failure at any step ends
        // as MAP_FAILED, which skips the copy and leaves the picture null.
        void* memory = fd >= 0 && ::ftruncate(fd, off_t(bytes)) == 0
                           ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
        // The formats a wlroots compositor offers: XRGB8888 or ARGB8888, both 32-bit words.
        if (memory != MAP_FAILED && (st.format == WL_SHM_FORMAT_XRGB8888 || st.format == WL_SHM_FORMAT_ARGB8888)) {
            wl_shm_pool* pool = wl_shm_create_pool(st.shm, fd, int32_t(bytes));
            // Size, stride and format repeat the offer exactly, as the protocol treats a buffer
            // with other attributes as an error.
            wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(st.width), int32_t(st.height),
                                                          int32_t(st.stride), st.format);
            zwlr_screencopy_frame_v1_copy(frame, buffer);
            while (!st.done && !st.failed && wl_display_dispatch(display) >= 0) {}
            if (st.done) {
                // This QImage only borrows the mapping, so copy() has to detach the pixels before
                // munmap below. Format_RGB32 ignores the top byte, so both accepted formats read
                // alike.
                picture = QImage(static_cast<const uchar*>(memory), int(st.width), int(st.height), int(st.stride),
                                 QImage::Format_RGB32)
                              .copy();
                // The compositor may deliver the rows bottom first; flipping vertically puts the
                // top row first again.
                if (st.inverted) picture = picture.mirrored(false, true);
            }
            wl_buffer_destroy(buffer);
            wl_shm_pool_destroy(pool);
        }
        if (memory != MAP_FAILED) ::munmap(memory, bytes);
        if (fd >= 0) ::close(fd);
        zwlr_screencopy_frame_v1_destroy(frame);
    }
    // Any of the three may be null when the compositor lacks it. They go before the disconnect
    // because their proxies belong to the display.
    if (st.manager) zwlr_screencopy_manager_v1_destroy(st.manager);
    if (st.output) wl_output_destroy(st.output);
    if (st.shm) wl_shm_destroy(st.shm);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return picture;
}

} // namespace kestrove::testing
