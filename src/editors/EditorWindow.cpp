/*
 * A top-level window that holds one editor, takes its fixed size from that editor's layout and
 * signals once a close has been accepted.
 */
#include "editors/EditorWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrove {

EditorWindow::EditorWindow(const QString& title)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::function<void()> EditorWindow::closer()
{
    QPointer<EditorWindow> window(this);
    return [window] {
        if (window) window->close();
    };
}

void EditorWindow::setView(QWidget* view)
{
    view_ = view;
    layout()->addWidget(view);
    // The layout has to be worked out first, or sizeHint() could still describe the window without
    // the editor.
    layout()->activate();
    setFixedSize(sizeHint());
}

void EditorWindow::centreOn(QPoint point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // move() places the window's frame; once shown, the frame's own size is known.
    QRect frame(QPoint(), isVisible() ? frameGeometry().size() : size());
    // The point only selects the screen; the window goes to the middle of the area left free by
    // panels.
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A refused close leaves the window open, so it isn't reported.
    if (event->isAccepted()) Q_EMIT closed();
}

} // namespace kestrove
