#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

namespace kestrove {

// Small pictures of files for the clipboard panel and the shelf, made on workers (pictures
// decoded shrunk, the first page of a PDF, a frame of a video) and kept as long as this
// object lives. Main thread only.
class Thumbnails final : public QObject {
    Q_OBJECT
public:
    // `longestSide` in pixels.
    explicit Thumbnails(int longestSide, QObject* parent = nullptr);

    // The thumbnail when it is ready; otherwise a null image, and `ready` follows once it is
    // made. A file that gives none stays null and is not tried again.
    QImage thumbnail(const QString& path);

    // Made on the calling thread; what the workers run.
    static QImage make(const QString& path, int longestSide);

Q_SIGNALS:
    void ready(const QString& path);

private:
    int longestSide_;
    QHash<QString, QImage> done_;
    QSet<QString> running_;
};

} // namespace kestrove
