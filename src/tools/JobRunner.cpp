#include "tools/JobRunner.h"

#include "core/Texts.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"
#include "tools/ToolTable.h"

#include <exception>

namespace kestrove {

QString runOne(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action)
{
    const Tool& tool = toolOf(action.kind());
    if (tool.run != ToolRun::engine || tool.several || !tool.work) throw ToolError(localize("This file can't be read"));
    return tool.work(engines, ctx, {file}, action);
}

JobResult runEach(const QStringList& files, const FileWork& work)
{
    JobResult result;
    for (const QString& file : files) {
        try {
            const QString output = work(file);
            result.outputs << output;
            result.before += fileSize(file);
            result.after += fileSize(output);
        } catch (const std::exception& error) {
            result.failures << errorText(error);
        } catch (...) {
            result.failures << localize("This file can't be read");
        }
    }
    return result;
}

bool isGroupAction(const Action& action)
{
    const Tool& tool = toolOf(action.kind());
    return tool.run == ToolRun::engine && tool.several && tool.work;
}

JobResult runGroup(const Engines& engines, const JobContext& ctx, const Action& action, const QStringList& files)
{
    if (!isGroupAction(action))
        return runEach(files, [&](const QString& file) { return runOne(engines, ctx, file, action); });

    JobResult result;
    try {
        result.outputs << toolOf(action.kind()).work(engines, ctx, files, action);
    } catch (const std::exception& error) {
        result.failures << errorText(error);
    } catch (...) {
        result.failures << localize("This file can't be read");
    }
    return result;
}

QString textOf(const Engines& engines, const JobContext& ctx, const QString& file, const Action& action)
{
    const Tool& tool = toolOf(action.kind());
    if (tool.run == ToolRun::copy && tool.work) return tool.work(engines, ctx, {file}, action);
    return engines.pdfText(ctx, file);
}

} // namespace kestrove
