#pragma once

#include "tools/JobContext.h"

#include <QString>

namespace kestrove {

// A file name split at the dot of its extension: the text after the last dot, and the stem
// before that dot. A name that only begins with a dot (".profile") has no extension.
struct FileName {
    QString stem;
    QString extension; // without the dot; may be empty
};
FileName splitFileName(const QString& name);

// The longest file name the file systems take, in bytes of the name as stored.
inline constexpr qsizetype kMaxNameBytes = 255;

// `stem` followed by `tail` (a suffix, a counter, the extension), the stem shortened at the end
// of a whole character (a letter keeps its accents) so that the name fits kMaxNameBytes. A
// tail too long by itself is left as it is, for the file system to refuse.
QString fittingName(const QString& stem, const QString& tail);

// A temporary item that does not exist yet, "kestrove-" and a new upper-case UUID (plus "."
// and the extension when one is given) inside the context's private temporary folder.
// Creates nothing: the caller writes a file there, or makes a work folder for an empty
// extension.
QString tempURL(const JobContext& ctx, const QString& extension);

// Moves a finished temporary file (or folder) to its final place: the output folder alone when
// bound, else the saving folder, the original's folder (unless it is a temporary drop), then
// Downloads. Names are "base+suffix.ext", then "base+suffix 2.ext" up to " 999"; the extension
// is the temporary item's own, and a base too long for the rest is shortened (fittingName). Each name is claimed by a move that never replaces, so two jobs
// that finish at once can't overwrite each other. A folder that refuses the result (missing,
// not writable) passes the turn to the next one. Throws ToolError "The result couldn't be
// saved", and removes the temporary item, when no folder takes it.
QString placeResult(const JobContext& ctx, const QString& temp, const QString& original, const QString& suffix);

// Places the temporary file with the suffix " compressed" only when it is not empty and more
// than 3 % smaller than the original; otherwise removes it and throws "Already as small as it
// gets".
QString keepIfSmaller(const JobContext& ctx, const QString& temp, const QString& original);

// The size in bytes of a file (a link counts as what it points to; a folder as its own entry,
// not its contents), 0 when it can't be read.
qint64 fileSize(const QString& path);
// The size of a result: a file's own, or for a folder of results (pages as pictures) the sum of
// the files inside it at every level; symbolic links are not followed.
qint64 resultSize(const QString& path);

// Whether a file lies in the inbox of received files (symbolic links resolved), so that its
// results go elsewhere. The inbox is "kestrove-inbox" inside the temporary folder.
bool isTemporaryDrop(const QString& path, const QString& temporaryFolder);
QString inboxFolder(const QString& temporaryFolder);

} // namespace kestrove
