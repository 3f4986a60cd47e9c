#include "clipboard/ClipPanel.h"

#include "clipboard/ClipStore.h"
#include "clipboard/ClipView.h"
#include "platform/x11/Ewmh.h"
#include "platform/x11/PressWatch.h"
#include "platform/x11/WindowIdentity.h"
#include "platform/x11/X11Windows.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace kestrove {

QPoint clipPanelOrigin(QPoint point, QSize panel, const QRect& area)
{
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    const int x = std::min(std::max(point.x() - panel.width() / 2, area.x() + 8), right - panel.width() - 8);
    const int y = std::min(std::max(point.y() - panel.height() / 2, area.y() + 8), bottom - panel.height() - 8);
    return {x, y};
}

ClipPanel::ClipPanel(ClipStore& store, std::unique_ptr<platform::PressWatch> presses, QWidget* parent)
    : QWidget(parent),
      store_(store),
      presses_(presses ? std::move(presses) : platform::x11PressWatch()),
      thumbnails_(80)
{
    resize(ClipView::cardSize);
    if (presses_) connect(presses_.get(), &platform::PressWatch::pressed, this, &ClipPanel::pressedAt);
}

ClipPanel::~ClipPanel() = default;

void ClipPanel::showNearPointer()
{
    store_.refreshAccess();
    store_.prune(store_.clock());

    // The window the user was typing in gets the keyboard back when the panel closes; a second
    // showing keeps the first one's.
    if (!isVisible()) {
        previous_ = platform::activeWindow();
        if (previous_ && *previous_ == quint32(winId())) previous_.reset();
    }

    // Above every window and on every desktop, as the dial is, but taking the keyboard.
    shaped_ = platform::prepareOverlay(*this) == platform::Backdrop::shaped;
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    setAttribute(Qt::WA_X11DoNotAcceptFocus, false);
    setAttribute(Qt::WA_ShowWithoutActivating, false);

    // A fresh view every time: search, chips and highlight start anew.
    delete view_;
    auto* view = new ClipView(store_, thumbnails_, this);
    view_ = view;
    view->move(0, 0);
    connect(view, &ClipView::closeRequested, this, &ClipPanel::dismiss);
    connect(view, &ClipView::copied, this, [this] {
        dismiss();
        Q_EMIT copied();
    });
    connect(view, &ClipView::copyFailed, this, [this](const QString& text) {
        dismiss();
        Q_EMIT copyFailed(text);
    });
    view->show();

    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    setFixedSize(ClipView::cardSize);
    move(clipPanelOrigin(pointer, ClipView::cardSize, area));
    if (shaped_) {
        // Without a compositor the corners would show black: the window is cut to the card.
        QBitmap shape(size());
        shape.fill(Qt::color0);
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::color1);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()), 22, 22);
        painter.end();
        setMask(shape);
    }
    show();
    raise();
    activateWindow();
    if (view->showsIntro())
        view->setFocus(Qt::PopupFocusReason);
    else
        view->searchField()->setFocus(Qt::PopupFocusReason);

    if (presses_ && !watching_) {
        presses_->start();
        watching_ = true;
    }
}

void ClipPanel::dismiss()
{
    if (watching_) {
        presses_->stop();
        watching_ = false;
    }
    const bool wasShown = isVisible();
    hide();
    if (wasShown && previous_) platform::focusWindow(*previous_);
    previous_.reset();
}

void ClipPanel::pressedAt(QPoint position)
{
    if (!watching_ || !isVisible()) return;
    // While the panel's menu is open a press belongs to it (a click on an item that reaches
    // past the panel's edge) or closes just the menu, as Qt does on its own.
    if (QApplication::activePopupWidget()) return;
    // The watch sees every press on the screen; only one in another app closes the panel, as a
    // press in one of the app's own windows (the panel among them) is that window's.
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->frameGeometry().contains(position)) return;
    dismiss();
}

void ClipPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kestrove
