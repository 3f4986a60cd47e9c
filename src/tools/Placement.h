#pragma once

#include "tools/JobContext.h"

#include <QString>

namespace kestrove {

// A temporary item that does not exist yet, "kestrove-" and a new upper-case UUID (plus "."
// and the extension when one is given) inside the context's temporary folder. Creates nothing.
QString tempURL(const JobContext& ctx, const QString& extension);

// Moves a finished temporary file to its final place: the output folder alone when bound,
// else the saving folder, the original's folder (unless it is a temporary drop), Downloads;
// names "base+suffix.ext", then "base+suffix 2.ext" up to 999. Never replaces a file.
// Throws ToolError "The result couldn't be saved" (and removes the temporary file) when no
// folder takes it.
QString placeResult(const JobContext& ctx, const QString& temp, const QString& original, const QString& suffix);

// Places the temporary file with the suffix " compressed" only when it is more than 3 %
// smaller than the original; otherwise removes it and throws "Already as small as it gets".
QString keepIfSmaller(const JobContext& ctx, const QString& temp, const QString& original);

// The size of a file (for a folder, its entry), 0 when it can't be read.
qint64 fileSize(const QString& path);

// Whether a file lies in the inbox of received files (symbolic links resolved), so that its
// results go elsewhere. The inbox is "kestrove-inbox" inside the temporary folder.
bool isTemporaryDrop(const QString& path, const QString& temporaryFolder);
QString inboxFolder(const QString& temporaryFolder);

} // namespace kestrove
