#include "tools/ToolTable.h"

#include "tools/FileOperations.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <type_traits>

namespace kestrove {

namespace {

using K = Action::Kind;
using Files = const QStringList&;
constexpr JobWeight heavy = JobWeight::heavy;

// An engine entry for one file, with the action's option when the entry takes one.
template <auto entry, auto option = nullptr>
QString oneFile(const Engines& engines, const JobContext& ctx, Files files, const Action& action)
{
    if constexpr (std::is_null_pointer_v<decltype(option)>) return (engines.*entry)(ctx, files.first());
    else return (engines.*entry)(ctx, files.first(), (action.*option)());
}

// An engine entry that makes one result of all the files.
template <auto entry>
QString allFiles(const Engines& engines, const JobContext& ctx, Files files, const Action&)
{
    return (engines.*entry)(ctx, files);
}

// A copy beside the file, or in Downloads for a file of the inbox; never sent elsewhere by the
// saving or output folder.
QString duplicate(const Engines&, const JobContext& ctx, Files files, const Action&)
{
    const QString& file = files.first();
    const bool received = isTemporaryDrop(file, ctx.temporaryFolder);
    const QString folder = received ? ctx.downloadsFolder : QFileInfo(file).absolutePath();
    if (received) QDir().mkpath(folder);
    const JobResult copied = copyFiles({file}, folder);
    if (!copied.failures.isEmpty()) throw ToolError(copied.failures.first());
    return copied.outputs.first();
}

QString zip(const Engines&, const JobContext& ctx, Files files, const Action&) { return zipFiles(ctx, files); }

// The tools that do work of their own: the engine work, whether it makes one result of all the
// files, and its weight. How each kind runs, and so the rows of the other kinds, comes from the
// list of kinds (runOf).
struct ToolWorkRow {
    Action::Kind kind;
    ToolWork work;
    bool several = false;
    JobWeight weight = JobWeight::light;
};

constexpr ToolWorkRow workRows[] = {
    {K::convert, &oneFile<&Engines::convertImage, &Action::imageFormat>},
    {K::compressImage, &oneFile<&Engines::compressImage, &Action::imageQuality>, false, heavy},
    {K::compressVideo, &oneFile<&Engines::compressVideo, &Action::videoSize>, false, heavy},
    {K::pdfTo, &oneFile<&Engines::extractPdfText, &Action::docFormat>},
    {K::document, &oneFile<&Engines::convertDocument, &Action::docFormat>},
    {K::speed, &oneFile<&Engines::changeSpeed, &Action::mediaSpeed>, false, heavy},
    {K::compressAudio, &oneFile<&Engines::compressAudio, &Action::audioSize>},
    {K::convertVideo, &oneFile<&Engines::convertVideo, &Action::videoFormat>, false, heavy},
    {K::convertAudio, &oneFile<&Engines::convertAudio, &Action::audioFormat>},
    {K::removeBackground, &oneFile<&Engines::removeBackground>, false, heavy},
    {K::mergePDF, &allFiles<&Engines::mergePDFs>, true},
    {K::compressPDF, &oneFile<&Engines::compressPDF>},
    {K::gif, &oneFile<&Engines::makeGIF>, false, heavy},
    {K::imagesToPDF, &allFiles<&Engines::imagesToPDF>, true},
    {K::readText, &oneFile<&Engines::readText>, false, heavy},
    {K::readCode, &oneFile<&Engines::readCode>},
    {K::pageNumbers, &oneFile<&Engines::numberPages>},
    {K::searchable, &oneFile<&Engines::makeSearchable>, false, heavy},
    {K::joinMedia, &allFiles<&Engines::joinMedia>, true, heavy},
    {K::duplicate, &duplicate},
    {K::pagesToImages, &oneFile<&Engines::pagesToImages>},
    {K::pdfText, &oneFile<&Engines::pdfText>},
    {K::removeSound, &oneFile<&Engines::removeSound>, false, heavy},
    {K::extractSound, &oneFile<&Engines::extractSound>},
    {K::zip, &zip, true},
};

// In the order of Action::Kind, so that a kind is its own index.
constexpr std::array<Tool, Action::kindCount> table = [] {
    std::array<Tool, Action::kindCount> rows{};
    for (int i = 0; i < Action::kindCount; ++i) rows[i] = Tool{static_cast<K>(i), runOf(static_cast<K>(i))};
    for (const ToolWorkRow& row : workRows) {
        Tool& tool = rows[static_cast<int>(row.kind)];
        tool.work = row.work;
        tool.several = row.several;
        tool.weight = row.weight;
    }
    return rows;
}();

constexpr bool workOnlyWhereItRuns()
{
    for (const ToolWorkRow& row : workRows) {
        const ToolRun run = table[static_cast<int>(row.kind)].run;
        if (run != ToolRun::engine && run != ToolRun::copy) return false;
    }
    for (const Tool& tool : table)
        if (tool.run == ToolRun::engine && tool.work == nullptr) return false;
    return true;
}
static_assert(workOnlyWhereItRuns(), "engine tools have work, and only engine and copy tools do");

} // namespace

const Tool& toolOf(Action::Kind kind) { return table[static_cast<int>(kind)]; }

} // namespace kestrove
