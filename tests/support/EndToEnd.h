#pragma once

// What the end-to-end tests that run the app on a private X server share: the programs of a
// run, and a look at the server's screen from the test.

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>
#include <list>
#include <memory>

namespace kestrove::testing {

// The programs of one run, ended (and waited for) in reverse order of their start.
class Programs {
public:
    Programs() = default;
    Programs(const Programs&) = delete;
    Programs& operator=(const Programs&) = delete;
    ~Programs()
    {
        for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
            QProcess& p = **it;
            if (p.state() == QProcess::NotRunning) continue;
            p.terminate();
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    }
    QProcess& start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(program, arguments);
        p->waitForStarted(10000);
        list_.push_back(std::move(p));
        return *list_.back();
    }

private:
    std::list<std::unique_ptr<QProcess>> list_;
};

// A look at the X server from the test, on a connection of its own: the app's floating
// windows, pictures of the screen, and whether a key combination is free.
class ScreenLook {
public:
    explicit ScreenLook(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr))
    {
        if (ok()) root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ScreenLook(const ScreenLook&) = delete;
    ScreenLook& operator=(const ScreenLook&) = delete;
    ~ScreenLook() { xcb_disconnect(c_); }
    bool ok() const { return xcb_connection_has_error(c_) == 0; }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    // The mapped override-redirect windows straight under the root: the app's floating windows
    // (dial, card, panels); the window manager frames everything else.
    QList<QRect> overlays()
    {
        QList<QRect> found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        if (!tree) return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, children[i]), nullptr);
            if (a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width > 20)
                found << QRect(g->x, g->y, g->width, g->height);
            std::free(a);
            std::free(g);
        }
        std::free(tree);
        return found;
    }

    // Whether this connection may take the key at X key code `code` with `mods` held.
    bool canGrabKey(uint8_t code, uint16_t mods)
    {
        xcb_generic_error_t* error = xcb_request_check(
            c_, xcb_grab_key_checked(c_, 1, root_, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool granted = error == nullptr;
        std::free(error);
        if (granted) xcb_ungrab_key(c_, code, root_, mods);
        xcb_flush(c_);
        return granted;
    }

    // A picture of the whole screen (empty when the server gives none).
    QImage grab()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const int width = screen->width_in_pixels, height = screen->height_in_pixels;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, uint16_t(width), uint16_t(height), ~0u),
            nullptr);
        if (!reply) return {};
        const QImage view(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32);
        QImage copy = view.copy();
        std::free(reply);
        return copy;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

} // namespace kestrove::testing
