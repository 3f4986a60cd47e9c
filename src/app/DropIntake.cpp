#include "app/DropIntake.h"

#include "app/Inbox.h"
#include "core/Texts.h"
#include "platform/files/FileSystem.h"
#include "platform/x11/Xds.h"
#include "tools/ToolError.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <set>

namespace kestrove {

namespace {

const QString directSave = QStringLiteral("XdndDirectSave0");
const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");
const QString uriList = QStringLiteral("text/uri-list");

// A file name stays well inside the 255 bytes of a Linux name, with room for " 999".
constexpr int nameBytes = 200;
constexpr int longestKeptExtension = 16;

std::optional<RawImage> pictureData(const QMimeData& mime, bool fetch)
{
    if (!fetch) {
        if (mime.hasFormat(pngType)) return RawImage{{}, QStringLiteral("png")};
        if (mime.hasFormat(tiffType)) return RawImage{{}, QStringLiteral("tiff")};
        return std::nullopt;
    }
    if (mime.hasFormat(pngType)) {
        QByteArray data = mime.data(pngType);
        if (!data.isEmpty()) return RawImage{std::move(data), QStringLiteral("png")};
    }
    if (mime.hasFormat(tiffType)) {
        QByteArray data = mime.data(tiffType);
        if (!data.isEmpty()) return RawImage{std::move(data), QStringLiteral("tiff")};
    }
    return std::nullopt;
}

// The dropped file URLs as paths, and the bytes of those whose names are not UTF-8.
std::pair<QStringList, QMap<QString, QByteArray>> localFiles(const QMimeData& mime)
{
    QStringList files;
    QMap<QString, QByteArray> bytesOfNames;
    if (!mime.hasFormat(uriList)) return {files, bytesOfNames};
    for (const QByteArray& line : mime.data(uriList).split('\n')) {
        const QByteArray uri = line.trimmed();
        if (uri.isEmpty() || uri.startsWith('#')) continue;
        const QUrl url = QUrl::fromEncoded(uri);
        // Only file URLs count; a web link is no file to work on.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) continue;
        // A name that isn't UTF-8 stays percent-encoded in the URL: its bytes come from there.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (platform::pathFitsAString(bytes)) {
            files << url.toLocalFile();
            continue;
        }
        const QString readable = platform::readablePath(bytes);
        files << readable;
        bytesOfNames.insert(readable, bytes);
    }
    return {files, bytesOfNames};
}

// The type of a proposed name, by its extension; none for an extension the database doesn't know.
QStringList typesOfName(const QString& name)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return {};
    return {type.name()};
}

std::optional<FilePromise> directSavePromise(const QMimeData& mime)
{
    if (!mime.hasFormat(directSave)) return std::nullopt;
    const std::optional<platform::XdsSource> source = platform::xdsSource();
    if (!source) return std::nullopt;
    FilePromise promise;
    promise.fileTypes = typesOfName(safeBaseName(source->proposedName));
    // Qt keeps the drop's data object, but it serves data only while the drop lasts; after
    // that the exchange fails and the promise reports so.
    QPointer<QMimeData> data(const_cast<QMimeData*>(&mime));
    const quint32 window = source->window;
    const QString proposed = source->proposedName;
    promise.receive = [data, window, proposed](const QString& folder, const FilePromise::Answer& answer) {
        XdsExchange exchange;
        exchange.proposedName = proposed;
        exchange.setDestination = [window](const QByteArray& uri) { return platform::setXdsDestination(window, uri); };
        exchange.fetch = [data](const QString& format) { return data ? data->data(format) : QByteArray(); };
        receiveXds(exchange, folder, answer);
    };
    return promise;
}

std::optional<DropContent> readContent(const QMimeData& mime, bool fetchPictures)
{
    const auto [files, bytesOfNames] = localFiles(mime);
    if (std::optional<FilePromise> promise = directSavePromise(mime)) {
        // A source that offers real files besides its promise gives those files.
        if (!files.isEmpty()) return DropContent{files, bytesOfNames};
        return DropContent{DropContent::Promises{{*promise}, pictureData(mime, fetchPictures)}};
    }
    if (!files.isEmpty()) return DropContent{files, bytesOfNames};
    if (std::optional<RawImage> image = pictureData(mime, fetchPictures)) return DropContent{*image};
    return std::nullopt;
}

} // namespace

std::optional<DropContent> readDropContent(const QMimeData& mime)
{
    return readContent(mime, true);
}

std::optional<DropContent> peekDropContent(const QMimeData& mime)
{
    return readContent(mime, false);
}

QStringList promisedFileTypes(const QList<FilePromise>& receivers)
{
    QStringList types;
    for (const FilePromise& receiver : receivers) types << receiver.fileTypes;
    return types;
}

FileKind fileKinds(const DropContent& content)
{
    if (const QStringList* files = content.files()) return fileKindOfUrls(*files);
    if (content.image()) return FileKind::image;
    const DropContent::Promises* promises = content.promises();
    if (!promises) return FileKind::other;
    const QMimeDatabase database;
    std::set<FileKind> kinds;
    for (const QString& type : promisedFileTypes(promises->receivers))
        kinds.insert(fileKindOfType(database.mimeTypeForName(type)));
    if (kinds.size() == 1 && *kinds.begin() != FileKind::other) return *kinds.begin();
    if (kinds.size() >= 2) return FileKind::other;
    return promises->fallback ? FileKind::image : FileKind::other;
}

int itemCount(const DropContent& content)
{
    if (const QStringList* files = content.files()) return int(files->size());
    if (content.image()) return 1;
    int count = 0;
    if (const DropContent::Promises* promises = content.promises())
        for (const FilePromise& receiver : promises->receivers)
            count += std::max<int>(1, int(receiver.fileTypes.size()));
    return count;
}

QString safeBaseName(const QString& proposed)
{
    // Only the last component of anything that looks like a path.
    QString name = proposed;
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0) name = name.mid(cut + 1);

    // Control characters (a newline, NUL) and invisible format characters (the direction
    // overrides that make "gpj.exe" read as "exe.jpg") have no place in a name.
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char32_t c = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(name.at(i), name.at(i + 1))
                               : name.at(i).unicode();
        const qsizetype width = c > 0xffff ? 2 : 1;
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Other_Control && category != QChar::Other_Format && category != QChar::Other_Surrogate)
            clean += name.mid(i, width);
        i += width - 1;
    }

    // No hidden files, no "." or "..": leading dots go, and the spaces around.
    clean = clean.trimmed();
    qsizetype start = 0;
    while (start < clean.size() && (clean.at(start) == u'.' || clean.at(start).isSpace())) ++start;
    clean = clean.mid(start);

    if (clean.toUtf8().size() <= nameBytes) return clean;
    // Too long: shorten the stem and keep a short extension.
    QString extension;
    const qsizetype dot = clean.lastIndexOf(u'.');
    if (dot > 0 && clean.size() - dot - 1 <= longestKeptExtension) extension = clean.mid(dot);
    QString stem = extension.isEmpty() ? clean : clean.left(dot);
    const int room = nameBytes - int(extension.toUtf8().size());
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    }
    return stem.trimmed() + extension;
}

void receiveXds(const XdsExchange& exchange, const QString& folder, const FilePromise::Answer& answer)
{
    const QString notHanded = localize("The app didn't hand over the file");
    QString name = safeBaseName(exchange.proposedName);
    if (name.isEmpty()) name = QStringLiteral("file");
    std::unique_ptr<CreatedFile> claimed;
    try {
        // Claiming the name first means the source can never write over a file that is there.
        claimed = createFreeFileOpen(folder, name);
    } catch (const std::exception& error) {
        answer({}, errorText(error));
        return;
    }
    const QString path = claimed->path();
    const auto fail = [&](const QString& text) {
        QFile::remove(path);
        answer({}, text);
    };

    if (!exchange.setDestination(QUrl::fromLocalFile(path).toEncoded())) {
        fail(notHanded);
        return;
    }
    const QByteArray reply = exchange.fetch(directSave);
    // The source may have written by replacing the file (a new one renamed into place), but a
    // link in its place is never followed: it would hand on, or write over, a file elsewhere.
    if (reply.startsWith('S')) {
        if (claimed->stillAtItsName(false))
            answer(path, std::nullopt);
        else
            fail(notHanded);
        return;
    }
    if (reply.startsWith('F')) {
        // Written only through the descriptor the file was created with, never by its name.
        const QByteArray data = exchange.fetch(QStringLiteral("application/octet-stream"));
        if (!data.isEmpty() && claimed->stillAtItsName(true) && claimed->writeAll(data) &&
            claimed->stillAtItsName(true)) {
            answer(path, std::nullopt);
            return;
        }
    }
    fail(notHanded);
}

} // namespace kestrove
