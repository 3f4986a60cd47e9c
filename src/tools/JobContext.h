#pragma once

#include "core/Prefs.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrove {

// What a tool job needs of the app's state, copied when the job starts so that the job never
// reads the main thread's state while it runs.
struct JobContext {
    // The folder the user chose for results: none for "beside the original", Downloads, or a
    // chosen folder.
    std::optional<QString> savingFolder;
    // Overrides every other choice for the work of one recipe step.
    std::optional<QString> outputFolder;
    // The user's Downloads folder: where results of files that came from the inbox go.
    QString downloadsFolder;
    // The private temporary folder (0700) in which every temporary item is made.
    QString temporaryFolder;
    // Receives a short progress text for the busy card (for example "42 %"); may be empty.
    // Called from the job's thread; callers throttle it.
    std::function<void(const QString&)> progress;
    // When set, the time all the external tools of this job get together, in place of their
    // own limits (those grow with the length of the media); tests that make a tool hang set it.
    std::optional<std::chrono::milliseconds> toolTimeLimit;

    // The context of the current user as it stands now: the private temporary folder (made
    // when missing), Downloads from the XDG user dirs, the given saving folder (the settings'
    // results folder, none for beside the originals) and no output folder.
    static JobContext current(std::optional<QString> savingFolder = std::nullopt);
    // The same with the results folder the settings name.
    static JobContext current(const Prefs& prefs);
};

} // namespace kestrove
