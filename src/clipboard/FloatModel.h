#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QUrl>

namespace kestrove {

// The floating shelf's files, oldest first, by reference (nothing is copied or moved), and
// whether it shows all of them as a grid instead of the stack.
class FloatModel final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<QUrl>& files() const { return files_; }
    bool isOpen() const { return open_; }
    void setFiles(const QList<QUrl>& files);
    void setOpen(bool open);

    // Appends the URLs whose standardised file URL is not on the shelf yet, in their order; a
    // URL given twice in one call is added twice.
    void merge(const QList<QUrl>& urls);
    // Drops the files that are no longer there.
    void pruneMissing();
    // Takes every entry equal to this URL off the shelf.
    void remove(const QUrl& url);

    // 190 × 206 as a stack; 370 wide as a grid, one 124-point row per three files, at most
    // three rows, and 62 points for the title and margins.
    QSize panelSize() const;
    static QSize panelSizeFor(qsizetype files, bool open);

Q_SIGNALS:
    void changed();

private:
    QList<QUrl> files_;
    bool open_ = false;
};

// The URL as the shelf compares it: a file URL with "." and ".." resolved.
QUrl standardisedFileUrl(const QUrl& url);

} // namespace kestrove
