/*
 * Collects the folders a job works with; the settings overload builds on the plain one and then
 * replaces its saving folder.
 */
#include "tools/JobContext.h"

#include "platform/files/FileSystem.h"

#include <utility>

namespace kestrove {

JobContext JobContext::current(std::optional<QString> savingFolder)
{
    JobContext ctx;
    ctx.savingFolder = std::move(savingFolder);
    ctx.downloadsFolder = platform::downloadsFolder();
    ctx.temporaryFolder = platform::privateTempFolder();
    return ctx;
}

JobContext JobContext::current(const Prefs& prefs)
{
    JobContext ctx = current();
    // Needs the Downloads path that current() has just filled in.
    ctx.savingFolder = prefs.saveFolderURL(ctx.downloadsFolder);
    return ctx;
}

} // namespace kestrove
