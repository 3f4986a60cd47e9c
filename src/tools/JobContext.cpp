#include "tools/JobContext.h"

#include "platform/FileSystem.h"

namespace kestrove {

JobContext JobContext::current()
{
    JobContext ctx;
    ctx.downloadsFolder = platform::downloadsFolder();
    ctx.temporaryFolder = platform::privateTempFolder();
    return ctx;
}

} // namespace kestrove
