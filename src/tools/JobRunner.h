#pragma once

#include "core/Action.h"
#include "tools/Engines.h"
#include "tools/JobContext.h"
#include "tools/JobResult.h"
#include "tools/ToolTable.h"

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>

namespace kestrove {

// The work of a per-file job for one file: the path of its placed result, or a throw.
using FileWork = std::function<QString(const QString& file)>;

// Runs one action on one file through the engine work of its row in the tool table and returns
// the placed result. Errors of the engine pass through unchanged; an action without work for
// one file throws ToolError "This file can't be read". Runs on the job's thread, as every
// engine does.
QString runOne(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action);

// Runs `work` over the files one after the other: one output per file that worked, one failure
// per file that threw (its finished text), `before` and `after` summed over the files that
// worked (a folder result counts the files inside it). A failed file never stops the others;
// never throws.
JobResult runEach(const QStringList& files, const FileWork& work);

// How much memory a job of the action takes while it runs (JobWeight, the tool table's column),
// and a HEIC result always heavy.
JobWeight weightOf(const Action& action);

// Heavy jobs take one of a few places before they start and wait for one when all are taken, so
// that a big drop (or many drops at once) cannot push the machine into swap; light jobs never
// wait. The places: a quarter of the processor threads, at most one per 2 GiB of memory, at
// least one. Shared by every job of the run; runOne and textOf take them.
int heavyWorkPlaces();
// Sets the number of places (the benchmark's figure without the limit sets the pool's size).
void setHeavyWorkPlaces(int places);

// The threads the shell's jobs run on, as many at once as the processor has threads. Never Qt's
// global pool: QPainter and Qt Concurrent run their own helpers there and wait for them, inside
// the heavy work too. A job waiting for a heavy place gives its thread back to its pool while it
// waits, so neither waiting jobs nor light ones queued behind them can stall the work in the
// places.
QThreadPool& jobThreads();

// Whether the action makes one result out of all of its files (merge PDFs, pictures to one
// PDF, join media, zip).
bool isGroupAction(const Action& action);

// What the shell runs for a file tool chosen on the dial: a group action goes to its engine
// once with every file (one output or one failure, sizes 0); any other runs runOne per file
// through runEach. Never throws.
JobResult runGroup(const Engines& engines, const JobContext& ctx, const Action& action, const QStringList& files);

// The text of one file for the copy actions: what the reader of the action's row finds (codes
// for `readCode`, recognised text for `readText`), the text of a PDF for any other action. The
// reader's error passes through.
QString textOf(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action);

} // namespace kestrove
