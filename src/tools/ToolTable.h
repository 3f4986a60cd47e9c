#pragma once

#include "core/Action.h"
#include "tools/Engines.h"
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

// What the engine work of a tool does with the job's files: the placed result of one file
// (`files` holds just that file), the one placed result of them all for a tool that takes
// several, or the text of one file for a copy tool. Throws with the finished text.
using ToolWork = QString (*)(const Engines& engines, const JobContext& ctx, const QStringList& files,
                             const Action& action);

// One row of the table: everything the shell and the job runner know about a kind of action.
// The kind and how it runs come from the list of kinds (KESTROVE_ACTION_KINDS in Action.h); a
// tool with engine work adds its work row in ToolTable.cpp and its engine (an Engines entry
// and its line in the list of entries). Beyond that a new tool is its slice on a dial
// (FileDials) and its texts.
struct Tool {
    Action::Kind kind;
    ToolRun run;
    ToolWork work = nullptr; // none: the shell's own work (a copy tool without one copies paths)
    bool several = false;    // one result made of all the files (merge PDFs, join media, zip)
    JobWeight weight = JobWeight::light;
};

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
