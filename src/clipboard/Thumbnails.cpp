/*
 * Answers a request for a path from the finished results, or starts a worker for it and returns a
 * null image. The worker runs only the static make; its result comes back through a watcher on
 * this object's thread, where it is stored and then announced. The finished results and the set of
 * running paths are touched on that thread alone, so they need no lock.
 */
#include "clipboard/Thumbnails.h"

#include "core/FileKind.h"
#include "platform/images/Images.h"
#include "platform/images/Thumbnail.h"
#include "platform/media/MediaFrames.h"

#include <QFutureWatcher>
#include <QPdfDocument>
#include <QtConcurrent>

namespace kestrove {

Thumbnails::Thumbnails(int longestSide, QObject* parent) : QObject(parent), longestSide_(longestSide)
{}

QImage Thumbnails::make(const QString& path, int longestSide)
{
    switch (fileKindOfUrl(path)) {
    case FileKind::image: {
        if (const std::optional<platform::Picture> picture = platform::decodeUpright(path, longestSide))
            return platform::toImage(*picture);
        // Too many pixels to decode whole (a 20000 × 20000 PNG fits in a clip): shrunk as it is
        // read instead.
        const std::optional<platform::PictureInfo> info = platform::readPictureInfo(path);
        // Only a picture whose header reads and whose size is over the limit takes this route; a
        // broken file gives a null image.
        if (info && !platform::withinPixelLimit(*info)) return platform::pictureThumbnail(path, longestSide);
        return {};
    }
    case FileKind::pdf: {
        QPdfDocument document;
        if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) return {};
        const QSizeF page = document.pagePointSize(0);
        if (page.isEmpty()) return {};
        const QSize size = page.scaled(QSizeF(longestSide, longestSide), Qt::KeepAspectRatio).toSize();
        // A very narrow page can round to 0 pixels on one side, which this raises to 1.
        return document.render(0, size.expandedTo(QSize(1, 1)));
    }
    case FileKind::video: {
        const std::unique_ptr<platform::FrameGrabber> grabber =
            platform::FrameGrabber::open(path, QSize(longestSide, longestSide));
        return grabber ? grabber->grab(0, 0, 1) : QImage();
    }
    default: return {};
    }
}

QImage Thumbnails::thumbnail(const QString& path)
{
    if (const auto it = done_.constFind(path); it != done_.constEnd()) return *it;
    if (running_.contains(path)) return {};
    running_.insert(path);
    const int side = longestSide_;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        running_.remove(path);
        // Null images are stored too, which stops another try. Storing comes before the signal so
        // that a slot asking again finds the result.
        done_.insert(path, image);
        if (!image.isNull()) Q_EMIT ready(path);
    });
    watcher->setFuture(QtConcurrent::run([path, side] { return make(path, side); }));
    return {};
}

} // namespace kestrove
