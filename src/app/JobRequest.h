#pragma once

#include "core/Action.h"
#include "tools/JobContext.h"

#include <QStringList>

#include <utility>

namespace kestrove {

// One run of a tool as the shell asked for it, carried unchanged from the dial to the job's
// card: what it does, to which files, where they came from, and the context it runs with.
struct JobRequest {
    // Not explicit: `{action, files}` is a request.
    JobRequest(Action what = {}, QStringList on = {}, bool fromDrop = false, bool someMissing = false) // NOLINT
        : action(std::move(what)), files(std::move(on)), dropped(fromDrop), partial(someMissing)
    {}

    Action action;
    QStringList files;
    // The files came from a drop on the dial; received ones live in the inbox until the job ends.
    bool dropped = false;
    // Some files of that drop did not arrive.
    bool partial = false;
    // Taken when the job starts (the settings as they are then), so that a change while it runs
    // never reaches it and its card reads the same folders it used.
    JobContext context;
};

} // namespace kestrove
