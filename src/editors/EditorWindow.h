#pragma once

#include "editors/EditorFrame.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestrove {

// The window of one editor: a normal top-level window, titled and closable only, whose size is
// the editor's own (its fixed width and the height of its layout).
class EditorWindow final : public QWidget {
    Q_OBJECT

public:
    explicit EditorWindow(const QString& title);

    // The closure an editor gets as its `close`: it holds the window weakly, so it does
    // nothing once the window is gone.
    std::function<void()> closer();

    // Puts the editor into the window and fixes the window's size to it.
    void setView(QWidget* view);
    QWidget* view() const { return view_; }

    // Centres the window on the screen that holds `point`.
    void centreOn(QPoint point);

Q_SIGNALS:
    // The window was closed, by its close button, Escape or the editor.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* view_ = nullptr;
};

} // namespace kestrove
