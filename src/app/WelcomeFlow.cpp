#include "app/WelcomeFlow.h"

#include "platform/files/Defaults.h"
#include "settings/WelcomeView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrove {

bool welcomeShown()
{
    return platform::standardDefaults().value(QStringLiteral("welcomed")).toBool();
}

void presentWelcome(std::unique_ptr<QWidget>& window, const Prefs& prefs)
{
    if (!window) {
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Kestrove"));
        window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Made anew each time, with the keys and the language as they are now.
    delete window->findChild<WelcomeView*>();
    QPointer<QWidget> shown(window.get());
    window->layout()->addWidget(new WelcomeView(prefs, [shown] {
        if (shown) shown->close();
    }));
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->adjustSize();
    window->setFixedSize(window->sizeHint());
    // Shown once is enough to stop the showing at start-up, however the window is closed.
    platform::standardDefaults().setValue(QStringLiteral("welcomed"), true);
    if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace kestrove
