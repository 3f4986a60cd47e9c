// From the dial key to the dial on screen, as a user meets it: on an X server with a window
// manager, Alt (or the quick keys) goes down through XTest, and this program watches for the
// window being mapped (MapNotify on the root) and for its first pixels (the screen around the
// pointer read until it differs from what it was before the key). The app's file dial opens
// during a real XDND drag from another program; the control (bench_polling_control) shows its
// window for Alt alone, in the same run, so that the figures come out as a ratio as well.
//
//   bench_dial_latency SOURCE_X SOURCE_Y APP_CLASS CONTROL_CLASS [TRIES]
//
// SOURCE_X, SOURCE_Y: a point on the drag source's window, where a press starts its drag;
// APP_CLASS, CONTROL_CLASS: a part of the WM_CLASS of each program's windows.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint8_t altKey = 64, superKey = 133; // the US key map of Xvfb

class Desktop {
public:
    Desktop() : c_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~Desktop() { xcb_disconnect(c_); }
    bool ok() const { return xcb_connection_has_error(c_) == 0; }
    int width() const { return width_; }
    int height() const { return height_; }

    void key(uint8_t code, bool down) { fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, 0, 0); }
    void button(bool down) { fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, 0, 0); }
    void move(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    // The pointer to (x, y) in twelve steps, as a hand moves it.
    void glide(int fromX, int fromY, int x, int y)
    {
        for (int i = 1; i <= 12; ++i) {
            move(fromX + (x - fromX) * i / 12, fromY + (y - fromY) * i / 12);
            std::this_thread::sleep_for(15ms);
        }
    }
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
    }

    // A cross of two lines through (x, y), 300 pixels long, without the few pixels at its middle
    // (the empty dial is mapped there with a spot of 2 by 2).
    std::vector<uint32_t> cross(int x, int y)
    {
        std::vector<uint32_t> pixels;
        const auto read = [&](int left, int top, int w, int h) {
            left = std::clamp(left, 0, width_ - w);
            top = std::clamp(top, 0, height_ - h);
            xcb_get_image_reply_t* r =
                xcb_get_image_reply(c_,
                                    xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(left), int16_t(top),
                                                  uint16_t(w), uint16_t(h), ~0u),
                                    nullptr);
            if (!r) return;
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
            const int n = xcb_get_image_data_length(r) / 4;
            for (int i = 0; i < n; ++i) pixels.push_back(data[i] & 0xffffff);
            std::free(r);
        };
        read(x - 150, y, 140, 1);
        read(x + 10, y, 140, 1);
        read(x, y - 150, 1, 140);
        read(x, y + 10, 1, 140);
        return pixels;
    }

    // Whether `window` is a large window of the program whose WM_CLASS holds `cls`.
    bool isLargeWindowOf(xcb_window_t window, const std::string& cls)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        const bool large = g && g->width >= 400 && g->height >= 400;
        std::free(g);
        if (!large) return false;
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        std::string value;
        if (p) {
            const char* text = static_cast<const char*>(xcb_get_property_value(p));
            value.assign(text, size_t(xcb_get_property_value_length(p)));
            std::replace(value.begin(), value.end(), '\0', ' ');
        }
        std::free(p);
        return value.find(cls) != std::string::npos;
    }

    struct Seen {
        std::optional<double> mapped, drawn; // milliseconds after the key
    };

    // After the key went down at `t0`: when a window of `cls` was mapped and when the cross
    // through (x, y) changed, within `limit`.
    Seen watch(Clock::time_point t0, const std::string& cls, int x, int y, const std::vector<uint32_t>& before,
               std::chrono::milliseconds limit, bool pixels = true)
    {
        Seen seen;
        const auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
        while (Clock::now() - t0 < limit && !(seen.mapped && (seen.drawn || !pixels))) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && !seen.mapped) {
                    const double at = since();
                    if (isLargeWindowOf(reinterpret_cast<xcb_map_notify_event_t*>(e)->window, cls)) seen.mapped = at;
                }
                std::free(e);
            }
            if (pixels && seen.mapped && !seen.drawn) {
                const double at = since();
                const std::vector<uint32_t> now = cross(x, y);
                int changed = 0;
                for (size_t i = 0; i < std::min(now.size(), before.size()); ++i) changed += now[i] != before[i];
                if (changed >= 8) seen.drawn = at;
            }
            std::this_thread::sleep_for(300us);
        }
        return seen;
    }

private:
    void fake(uint8_t type, uint8_t detail, int x, int y)
    {
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            int16_t(x), int16_t(y), 0);
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    int width_ = 0, height_ = 0;
};

struct Series {
    explicit Series(const char* label) : name(label) {}
    const char* name;
    std::vector<double> values;
    int missed = 0;
    void add(const std::optional<double>& v)
    {
        if (v)
            values.push_back(*v);
        else
            ++missed;
    }
    double median() const
    {
        if (values.empty()) return NAN;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double worst() const { return values.empty() ? NAN : *std::max_element(values.begin(), values.end()); }
    void print() const
    {
        std::printf("  %-28s median %6.1f ms  worst %6.1f ms  (%zu tries", name, median(), worst(), values.size());
        if (missed) std::printf(", %d never seen", missed);
        std::printf(")\n");
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SOURCE_X SOURCE_Y APP_CLASS CONTROL_CLASS [TRIES]\n", argv[0]);
        return 2;
    }
    const int sourceX = std::atoi(argv[1]), sourceY = std::atoi(argv[2]);
    const std::string app = argv[3], control = argv[4];
    const int tries = argc > 5 ? std::atoi(argv[5]) : 12;
    Desktop desktop;
    if (!desktop.ok()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }

    Series appMapped{"app, Alt -> dial mapped"}, appDrawn{"app, Alt -> first pixels"};
    Series controlMapped{"control, Alt -> mapped"}, controlDrawn{"control, Alt -> first pixels"};
    Series quick{"app, quick keys -> mapped"};
    // Places spread over the screen, away from the source's window at the top left.
    const auto place = [&](int i) {
        const int columns = 4, rows = 3;
        const int x = desktop.width() * (1 + i % columns) / (columns + 1) + 40;
        const int y = desktop.height() * (1 + (i / columns) % rows) / (rows + 1) + 30;
        return std::pair{x, y};
    };
    for (int i = 0; i < tries; ++i) {
        const auto [x, y] = place(i);

        // The app: a file dragged from the source to the place, then Alt.
        desktop.move(sourceX, sourceY);
        std::this_thread::sleep_for(100ms);
        desktop.button(true);
        std::this_thread::sleep_for(300ms);
        desktop.glide(sourceX, sourceY, x, y);
        std::this_thread::sleep_for(300ms);
        desktop.sync();
        desktop.drain();
        std::vector<uint32_t> before = desktop.cross(x, y);
        auto t0 = Clock::now();
        desktop.key(altKey, true);
        const Desktop::Seen seen = desktop.watch(t0, app, x, y, before, 1500ms);
        appMapped.add(seen.mapped);
        appDrawn.add(seen.drawn);
        // Let go over the hub: nothing is chosen there, nothing runs.
        desktop.key(altKey, false);
        desktop.button(false);
        std::this_thread::sleep_for(800ms);

        // The control, at the same place, for Alt alone.
        desktop.sync();
        desktop.drain();
        before = desktop.cross(x, y);
        t0 = Clock::now();
        desktop.key(altKey, true);
        const Desktop::Seen bare = desktop.watch(t0, control, x, y, before, 1000ms);
        controlMapped.add(bare.mapped);
        controlDrawn.add(bare.drawn);
        desktop.key(altKey, false);
        std::this_thread::sleep_for(300ms);
    }
    // The quick dial: Alt and Super held alone; it opens once they have been held for 0.22 s.
    for (int i = 0; i < std::max(4, tries / 2); ++i) {
        const auto [x, y] = place(i);
        desktop.move(x, y);
        std::this_thread::sleep_for(200ms);
        desktop.sync();
        desktop.drain();
        const auto t0 = Clock::now();
        desktop.key(altKey, true);
        desktop.key(superKey, true);
        quick.add(desktop.watch(t0, app, x, y, {}, 1000ms, false).mapped);
        // Let go without moving: nothing is chosen, nothing runs.
        desktop.key(superKey, false);
        desktop.key(altKey, false);
        std::this_thread::sleep_for(700ms);
    }

    std::printf("dial latency, %d places:\n", tries);
    for (const Series* s : {&appMapped, &appDrawn, &controlMapped, &controlDrawn, &quick}) s->print();
    std::printf("  ratio app / control: mapped %.2f, first pixels %.2f (medians)\n",
                appMapped.median() / controlMapped.median(), appDrawn.median() / controlDrawn.median());
    return 0;
}
