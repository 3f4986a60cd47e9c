#pragma once

#include "tools/JobContext.h"
#include "tools/JobResult.h"

#include <QString>
#include <QStringList>

namespace kestrove {

// The name a typed name becomes: spaces and tabs trimmed at both ends, "/" and ":" turned into
// "-". Empty, or starting with ".", when it can't be used.
QString cleanedName(const QString& typed);

// Gives the file its new name, in its own folder or, for a file received into the inbox, in
// Downloads. Never replaces anything: a name held by another item is "That name is already
// taken", decided by the items themselves (device and inode), so a case-only rename works on
// every file system and never overwrites a second file whose name differs only in case.
// A name that is already the file's changes nothing and returns a move to the same place.
// Throws ToolError "That name can't be used" (also for a name with a NUL), "That name is
// already taken", or the file system's reason.
Move renameFile(const JobContext& ctx, const QString& file, const QString& newName);

// renameFile for each file; a failure is recorded and the next file follows, and a file that
// keeps its name records no move. Never throws.
JobResult renameFiles(const JobContext& ctx, const QStringList& files, const QString& newName);

} // namespace kestrove
