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

} // namespace kestrove
