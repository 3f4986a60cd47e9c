// The control of the dial latency bench: the least a program can do to show a window on Alt.
// It polls the modifiers every 50 ms, as the app's tick would without being told of changes,
// and maps a 460 by 460 window under the pointer, above everything and unmanaged like the dial,
// while Alt alone is held with no button down; it unmaps it when Alt goes up.

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

class Square final : public QWidget {
public:
    Square()
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                       Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        resize(460, 460);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(230, 120, 40)); }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Square square;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &square, [&square] {
        // One pointer query, as Qt's own look at the modifiers makes; the buttons of the whole
        // desktop come with it (Qt knows only those pressed on its windows).
        xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        const uint16_t held = reply ? reply->mask & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                                     XCB_MOD_MASK_4 | XCB_BUTTON_MASK_1)
                                    : 0;
        std::free(reply);
        const bool alt = held == XCB_MOD_MASK_1;
        if (alt && !square.isVisible()) {
            square.move(QCursor::pos() - QPoint(230, 230));
            square.show();
        } else if (!alt && square.isVisible()) {
            square.hide();
        }
    });
    poll.start();
    return QApplication::exec();
}
