#pragma once

#include <QObject>

class QClipboard;
class QMimeData;

namespace kestrove {

// The clipboard the history watches and writes. X11 keeps no change count of its own, so the
// board counts: every change of the clipboard's owner, and every write of ours, moves it on.
class Board : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Board() override = default;

    virtual qint64 changeCount() const = 0;
    // What the clipboard holds now; null when nothing. Valid until the next change.
    virtual const QMimeData* content() const = 0;
    // Replaces the content (the board takes the data) and moves the count on.
    virtual void write(QMimeData* data) = 0;
};

// The desktop's CLIPBOARD selection, through Qt.
class SystemBoard final : public Board {
    Q_OBJECT
public:
    explicit SystemBoard(QObject* parent = nullptr);
    qint64 changeCount() const override { return count_; }
    const QMimeData* content() const override;
    void write(QMimeData* data) override;

private:
    QClipboard* clipboard_;
    qint64 count_ = 0;
    bool writing_ = false;
};

} // namespace kestrove
