/*
 * Numbers the clipboard's states with one counter, raised by Qt's change signal and by each write.
 */
#include "clipboard/Board.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kestrove {

SystemBoard::SystemBoard(QObject* parent) : Board(parent), clipboard_(QGuiApplication::clipboard())
{
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        // Our own write is counted once, by write itself.
        if (mode == QClipboard::Clipboard && !writing_) ++count_;
    });
}

const QMimeData* SystemBoard::content() const
{
    return clipboard_->mimeData(QClipboard::Clipboard);
}

void SystemBoard::write(QMimeData* data)
{
    writing_ = true;
    // A changed signal raised inside this call finds the flag set and leaves the counting to the
    // increment below.
    clipboard_->setMimeData(data, QClipboard::Clipboard);
    writing_ = false;
    ++count_;
}

} // namespace kestrove
