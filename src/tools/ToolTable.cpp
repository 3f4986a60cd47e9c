#include "tools/ToolTable.h"

#include "tools/FileOperations.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace kestrove {

namespace {

using K = Action::Kind;
using Files = const QStringList&;
constexpr JobWeight heavy = JobWeight::heavy;

// A copy beside the file, or in Downloads for a file of the inbox; never sent elsewhere by the
// saving or output folder.
QString duplicate(const JobContext& ctx, Files files, const Action&)
{
    const QString& file = files.first();
    const bool received = isTemporaryDrop(file, ctx.temporaryFolder);
    const QString folder = received ? ctx.downloadsFolder : QFileInfo(file).absolutePath();
    if (received) QDir().mkpath(folder);
    const JobResult copied = copyFiles({file}, folder);
    if (!copied.failures.isEmpty()) throw ToolError(copied.failures.first());
    return copied.outputs.first();
}

QString zip(const JobContext& ctx, Files files, const Action&)
{
    return zipFiles(ctx, files);
}

// The tools that differ from the rest of their kind of run: a copy tool whose engine reads its
// text, the shell's own work in place of an engine, one result of all the files, a heavy job.
// Every other engine tool is the engine of its kind for each file, light. How each kind runs
// comes from the list of kinds (runOf).
struct ToolRow {
    Action::Kind kind;
    bool reader = false;
    ShellWork work = nullptr;
    bool several = false;
    JobWeight weight = JobWeight::light;
};

constexpr ToolRow rows[] = {
    {.kind = K::compressImage, .weight = heavy},
    {.kind = K::compressVideo, .weight = heavy},
    {.kind = K::speed, .weight = heavy},
    {.kind = K::convertVideo, .weight = heavy},
    {.kind = K::removeBackground, .weight = heavy},
    {.kind = K::mergePDF, .several = true},
    {.kind = K::gif, .weight = heavy},
    {.kind = K::imagesToPDF, .several = true},
    {.kind = K::readText, .reader = true, .weight = heavy},
    {.kind = K::readCode, .reader = true},
    {.kind = K::searchable, .weight = heavy},
    {.kind = K::joinMedia, .several = true, .weight = heavy},
    {.kind = K::duplicate, .work = &duplicate},
    {.kind = K::pdfText, .reader = true},
    {.kind = K::removeSound, .weight = heavy},
    {.kind = K::zip, .work = &zip, .several = true},
};

// In the order of Action::Kind, so that a kind is its own index.
constexpr std::array<Tool, Action::kindCount> table = [] {
    std::array<Tool, Action::kindCount> tools{};
    for (int i = 0; i < Action::kindCount; ++i) {
        const ToolRun run = runOf(static_cast<K>(i));
        tools[i] = Tool{static_cast<K>(i), run, run == ToolRun::engine};
    }
    for (const ToolRow& row : rows) {
        Tool& tool = tools[static_cast<int>(row.kind)];
        tool.engine = (tool.engine && !row.work) || row.reader;
        tool.work = row.work;
        tool.several = row.several;
        tool.weight = row.weight;
    }
    return tools;
}();

constexpr bool workOnlyWhereItRuns()
{
    for (const ToolRow& row : rows) {
        const ToolRun run = table[static_cast<int>(row.kind)].run;
        if (run != ToolRun::engine && run != ToolRun::copy) return false;
        if (row.reader && (run != ToolRun::copy || row.work)) return false;
        if (row.several && run != ToolRun::engine) return false;
    }
    for (const Tool& tool : table)
        if (tool.run == ToolRun::engine && !hasWork(tool)) return false;
    return true;
}
static_assert(workOnlyWhereItRuns(), "engine tools have work, only engine and copy tools do, readers are copy tools");

} // namespace

const Tool& toolOf(Action::Kind kind)
{
    return table[static_cast<int>(kind)];
}

} // namespace kestrove
