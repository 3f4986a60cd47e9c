#pragma once

#include <QMimeType>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kestrove {

// The kind of dragged files; each kind has its own dial. Several files of different kinds
// count as `other`.
enum class FileKind { image, pdf, video, audio, document, folder, app, other };

inline constexpr FileKind allFileKinds[] = {FileKind::image,    FileKind::pdf,    FileKind::video, FileKind::audio,
                                            FileKind::document, FileKind::folder, FileKind::app,   FileKind::other};

// The case name, which is also the key of the kind's dial: "image", "pdf", ..., "other".
QString keyText(FileKind kind);

// File-name extensions that always count as documents (exact, case-sensitive).
const QSet<QString>& documentExtensions();

// The kind of a file type of the shared MIME database; an invalid type is `other`.
FileKind fileKindOfType(const QMimeType& type);

// The kind of one file (an absolute path): its content decides when it can be read, else the
// file name's extension; a missing file with an unknown extension is `other`.
FileKind fileKindOfUrl(const QString& path);

// The common kind of several files: their one kind when they all share it, else `other` (also
// for an empty list).
FileKind fileKindOfUrls(const QStringList& paths);

} // namespace kestrove
