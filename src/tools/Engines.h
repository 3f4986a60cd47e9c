#pragma once

#include "core/Action.h"
#include "tools/JobContext.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace kestrove {

// One engine operation. It takes the job's context, the job's input files (one file, or all of
// them for a tool that makes one result of several: ToolTable's `several`) and the action, whose
// option (a format, a quality, a size) it reads. An engine that makes a file writes it into a
// temporary item (tempURL) and places it itself (placeResult or keepIfSmaller), then returns the
// placed path; the readers of the copy-text actions return the text itself. All throw ToolError
// (or PlatformError) with the finished user text. They run on the job's worker thread and may
// block (an engine waits for its own external tool or library); long ones report through
// ctx.progress.
using Engine = std::function<QString(const JobContext& ctx, const QStringList& files, const Action& action)>;

// The engines by the kind of action they carry out. The runner reaches the engines only through
// this map, so tests run it with fakes: a fake replaces the entry of one kind. Each engine plugs
// in once, in the list in Engines.cpp.
using Engines = std::map<Action::Kind, Engine>;

// The engines of the app.
Engines defaultEngines();

// Every kind of defaultEngines with an entry that throws ToolError "This tool isn't available
// yet": what a fake starts from.
Engines unavailableEngines();

// Runs the engine of the action's kind; throws ToolError "This file can't be read" when the
// engines have none for it.
QString runEngine(const Engines& engines, const JobContext& ctx, const QStringList& files, const Action& action);

} // namespace kestrove
