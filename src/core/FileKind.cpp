#include "core/FileKind.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <optional>

namespace kestrove {

QString keyText(FileKind kind)
{
    switch (kind) {
    case FileKind::image: return QStringLiteral("image");
    case FileKind::pdf: return QStringLiteral("pdf");
    case FileKind::video: return QStringLiteral("video");
    case FileKind::audio: return QStringLiteral("audio");
    case FileKind::document: return QStringLiteral("document");
    case FileKind::folder: return QStringLiteral("folder");
    case FileKind::app: return QStringLiteral("app");
    case FileKind::other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

const QSet<QString>& documentExtensions()
{
    // The word-processor templates are documents too: a template opens as a new document.
    static const QSet<QString> extensions{"doc",  "docx", "odt", "md",   "markdown", "rtf", "txt",
                                          "html", "htm",  "ott", "dotx", "dotm",     "dot", "stw"};
    return extensions;
}

namespace {

bool isOneOf(const QMimeType& type, std::initializer_list<const char*> names)
{
    // Equality, not inheritance: a type is the same as a name when the name is the type's own
    // or one of its aliases (the database answers both through mimeTypeForName).
    for (const char* name : names)
        if (type.name() == QLatin1String(name) || type.aliases().contains(QLatin1String(name))) return true;
    return false;
}

bool conformsToAny(const QMimeType& type, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (type.inherits(QLatin1String(name))) return true;
    return false;
}

// Whether a type is of a media family ("image/"): by its own name or one of its ancestors.
bool inFamily(const QMimeType& type, const QString& prefix)
{
    if (type.name().startsWith(prefix)) return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.cbegin(), ancestors.cend(),
                       [&](const QString& ancestor) { return ancestor.startsWith(prefix); });
}

// A rich-text package is a folder on disk but a document to the user; the MIME database does
// not know it, so its extension decides.
bool isRichTextPackage(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("rtfd"), Qt::CaseInsensitive) == 0;
}

// The file type of a path: its content (and name) when the file can be read, else the name's
// extension alone.
QMimeType typeOfPath(const QMimeDatabase& database, const QString& path)
{
    const QFileInfo info(path);
    if (info.exists()) return database.mimeTypeForFile(info, QMimeDatabase::MatchDefault);
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) return {};
    const QMimeType byName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The database answers "application/octet-stream" when the extension is unknown: no type.
    if (byName.isDefault()) return {};
    return byName;
}

} // namespace

FileKind fileKindOfType(const QMimeType& type)
{
    if (!type.isValid() || type.isDefault()) return FileKind::other;
    if (isOneOf(type, {"text/plain", "text/rtf", "application/rtf", "text/html"})) return FileKind::document;
    if (documentExtensions().contains(type.preferredSuffix())) return FileKind::document;
    if (conformsToAny(type, {"application/x-desktop", "application/vnd.appimage", "application/x-iso9660-appimage"}))
        return FileKind::app;
    if (type.inherits(QStringLiteral("inode/directory"))) return FileKind::folder;
    if (type.inherits(QStringLiteral("application/pdf"))) return FileKind::pdf;
    if (inFamily(type, QStringLiteral("image/")) && !conformsToAny(type, {"image/svg+xml", "image/svg+xml-compressed"}))
        return FileKind::image;
    if (inFamily(type, QStringLiteral("video/"))) return FileKind::video;
    if (inFamily(type, QStringLiteral("audio/"))) return FileKind::audio;
    return FileKind::other;
}

namespace {

FileKind kindOfPath(const QMimeDatabase& database, const QString& path)
{
    if (isRichTextPackage(path)) return FileKind::document;
    return fileKindOfType(typeOfPath(database, path));
}

} // namespace

FileKind fileKindOfUrl(const QString& path)
{
    const QMimeDatabase database;
    return kindOfPath(database, path);
}

FileKind fileKindOfUrls(const QStringList& paths)
{
    const QMimeDatabase database;
    std::optional<FileKind> common;
    for (const QString& path : paths) {
        const FileKind kind = kindOfPath(database, path);
        if (common && *common != kind) return FileKind::other;
        common = kind;
    }
    return common.value_or(FileKind::other);
}

} // namespace kestrove
