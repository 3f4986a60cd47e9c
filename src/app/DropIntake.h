#pragma once

#include "app/Inbox.h"
#include "core/FileKind.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

class QMimeData;

namespace kestrove {

// A file that the source program writes only when asked where (XDS on X11: a browser's
// picture, a mail attachment, an archive member).
struct FilePromise {
    // Reports one promised file: its path, or the reason it did not come.
    using Answer = std::function<void(const QString& path, const std::optional<QString>& error)>;

    // The promised files' types (MIME type names), one per file; empty when the source does
    // not say.
    QStringList fileTypes;
    // Asks the source to write its files into `folder`; `answer` runs once per file. The source
    // serves the request only while its drop is being handled.
    std::function<void(const QString& folder, const Answer& answer)> receive;
};

// What a drag delivers.
struct DropContent {
    struct Promises {
        QList<FilePromise> receivers;
        std::optional<RawImage> fallback; // picture data of the same drag, if any
    };
    std::variant<QStringList, Promises, RawImage> value; // files and folders, promises, or a picture
    // Dropped files whose names are not UTF-8, which no QString can hold: the path standing for
    // each among the files (its bytes read as readablePath does, where nothing is) and the bytes
    // of the real one. A job works on a stand-in of such a file (standInsForDrop, Inbox.h).
    QMap<QString, QByteArray> bytesOfNames = {};

    const QStringList* files() const { return std::get_if<QStringList>(&value); }
    const Promises* promises() const { return std::get_if<Promises>(&value); }
    const RawImage* image() const { return std::get_if<RawImage>(&value); }
};

// What a drag or drop offers: local file URLs first (when the source offers both files and a
// promise, the files), else a promise with the picture data that came with it, else PNG data,
// else TIFF data. None when nothing usable is there. Reading the data asks the source for it,
// so this is called only while the source serves the drag (its enter, move or drop events).
std::optional<DropContent> readDropContent(const QMimeData& mime);
// The same for building the dial while the drag runs: picture data is only noted (a RawImage
// with its extension and no bytes), never fetched, so that a large picture does not hold up
// the dial.
std::optional<DropContent> peekDropContent(const QMimeData& mime);

// The one kind of a drop, for choosing its dial.
FileKind fileKinds(const DropContent& content);
// The number of items of a drop, for the dial's caption: a promise without types counts one.
int itemCount(const DropContent& content);
// Every receiver's types, in receiver order.
QStringList promisedFileTypes(const QList<FilePromise>& receivers);

// A name a drag source proposes for a file it will write, cut down to a plain name in the
// receiving folder: no folders ('/' and '\'), no control or format characters, no leading dots
// or spaces, at most 200 bytes in UTF-8 with the extension kept. Empty when nothing is left.
QString safeBaseName(const QString& proposed);

} // namespace kestrove

namespace kestrove {

// One direct-save exchange with a drag source, its two X steps passed in (the tests pass
// fakes): a free name for the proposed one is claimed in `folder` (an empty file that the
// source then writes), the source is told its URI and asked for the "XdndDirectSave0" data.
// "S" answers the file; "F" means the source could not write it, and the file is written from
// its "application/octet-stream" data when it has some; anything else answers an error, and
// no empty file is left behind.
struct XdsExchange {
    QString proposedName;
    std::function<bool(const QByteArray& uri)> setDestination;
    std::function<QByteArray(const QString& format)> fetch;
};
void receiveXds(const XdsExchange& exchange, const QString& folder, const FilePromise::Answer& answer);

} // namespace kestrove
