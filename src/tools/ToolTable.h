#pragma once

#include "core/Action.h"
#include "tools/JobContext.h"

#include <QString>
#include <QStringList>

namespace kestrove {

// How a tool runs once it is chosen.
enum class ToolRun {
    engine, // a job of its engine work, for each file or once for all of them
    editor, // its editor window opens; the window hands its save work back as a job
    copy,   // a job whose result goes to the clipboard: the text its reader finds, or the paths
    recipe, // a job of the recipe's steps for each file
    system, // the shell carries it out itself: a toggle, a window, a picker, a chooser
};

// How much memory a job of the tool takes while it runs. Heavy: HEIC and video encodes (an x265
// or x264 encoder holds a few hundred megabytes), text recognition, background removal; the
// rest is light. Heavy work waits for one of a few places (JobRunner.h).
enum class JobWeight { light, heavy };

// The shell's own work for a tool that runs no engine (duplicate, zip): the placed result of the
// job's files, as an engine gives it (Engines.h). Throws with the finished text.
using ShellWork = QString (*)(const JobContext& ctx, const QStringList& files, const Action& action);

// One row of the table: everything the shell and the job runner know about a kind of action.
// The kind and how it runs come from the list of kinds (KESTROVE_ACTION_KINDS in Action.h); an
// engine tool's work is the engine of its kind (its line in Engines.cpp). Only a tool that
// makes one result of several files, a heavy one, a copy tool with a reader or one the shell
// does itself has a row in ToolTable.cpp. Beyond that a new tool is its slice on a dial
// (FileDials) and its texts.
struct Tool {
    Action::Kind kind;
    ToolRun run;
    bool engine = false;      // its work is the engine of its kind
    ShellWork work = nullptr; // or the shell's own work; neither: a copy tool copies paths
    bool several = false;     // one result made of all the files (merge PDFs, join media, zip)
    JobWeight weight = JobWeight::light;
};

// Whether the tool has work to run on the job's files: its engine or the shell's own.
constexpr bool hasWork(const Tool& tool)
{
    return tool.engine || tool.work != nullptr;
}

// How a kind runs, straight from the list of kinds; usable where a table is checked as it is built.
constexpr ToolRun runOf(Action::Kind kind)
{
    switch (kind) {
#define KESTROVE_RUN_CASE(id, name, how) \
    case Action::Kind::id: return ToolRun::how;
        KESTROVE_ACTION_KINDS(KESTROVE_RUN_CASE)
#undef KESTROVE_RUN_CASE
    }
    return ToolRun::system;
}

// Every kind's row, in the order of Action::Kind.
const Tool& toolOf(Action::Kind kind);

} // namespace kestrove
