#pragma once

#include "tools/JobContext.h"
#include "tools/JobResult.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrove {

// The first free path for `name` in `folder`: the name itself, then the stem with " 2", " 3"
// and so on before the extension (report.pdf, report 2.pdf; a.tar.gz, a.tar 2.gz; notes,
// notes 2). Creates nothing.
QString uniqueURL(const QString& name, const QString& folder);

// Moves a file or folder into `folder` under its own name or the first free number. None when
// it already lies in that folder. Never replaces anything: a name taken at the moment of the
// move yields the next number. Throws PlatformError with the reason when it can't be moved.
std::optional<Move> moveInto(const QString& file, const QString& folder);

// Runs `operation` on each file in order; returned moves go to `moves`, thrown errors to
// `failures` (one per file), and the loop always goes on. Never throws.
JobResult applyEach(const QStringList& files, const std::function<std::optional<Move>(const QString&)>& operation);

// Copies each file (a folder with its contents) into `folder` under the first free name; a
// file copied into its own folder becomes "photo 2.jpg". The copies are `outputs`; a failure
// is recorded for its file and the others go on. Never throws, never replaces.
JobResult copyFiles(const QStringList& files, const QString& folder);

// Zips the files and places the archive like any result: one file photo.jpg gives photo.zip
// holding photo.jpg (a folder keeps its contents under its name); several give Archive.zip
// beside the first, holding them at its top level, names made unique as "a.txt", "a 2.txt".
// Throws ToolError "This file can't be read" for no files or a file that can't be read, "The
// result couldn't be saved" when the archive can't be written or placed.
QString zipFiles(const JobContext& ctx, const QStringList& files);

// Puts moves back, last first, and answers how many could not be (the old place is taken by
// something else, the moved item is gone or is no longer what was moved, the folder can't be
// written). A move back never
// replaces anything. After a move back, the folder that held the item is removed when it is
// one of `createdFolders` (folders the job made for its moves) and is now empty; no other
// folder is ever removed.
int reverseMoves(const QList<Move>& moves, const QStringList& createdFolders = {});

// Deletes a file or a folder with its contents, never following a link; errors are ignored.
void removeItem(const std::optional<QString>& path);

struct CommandResult {
    int status = 0; // the tool's exit status
    QString output; // standard output and standard error, as UTF-8 (bad bytes replaced)
};

// Runs a command-line tool with an argument vector, never a shell, and waits for it. The exit
// status is reported, not judged. Throws ToolError when the tool can't be started ("%@
// couldn't be started") or outlives `timeLimit` ("%@ took too long and was stopped"; it is
// killed with everything it started). Blocks: never call it on the main thread for a tool that
// can wait on the user.
CommandResult runCommand(const QString& executable, const QStringList& arguments, std::chrono::milliseconds timeLimit);

} // namespace kestrove
