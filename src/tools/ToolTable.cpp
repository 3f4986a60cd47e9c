#include "tools/ToolTable.h"

#include "tools/FileOperations.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFileInfo>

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

// In the order of Action::Kind, so that a kind is its own index.
constexpr Tool table[] = {
    {K::convert, ToolRun::engine, &oneFile<&Engines::convertImage, &Action::imageFormat>},
    {K::compressImage, ToolRun::engine, &oneFile<&Engines::compressImage, &Action::imageQuality>, false, heavy},
    {K::compressVideo, ToolRun::engine, &oneFile<&Engines::compressVideo, &Action::videoSize>, false, heavy},
    {K::pdfTo, ToolRun::engine, &oneFile<&Engines::extractPdfText, &Action::docFormat>},
    {K::document, ToolRun::engine, &oneFile<&Engines::convertDocument, &Action::docFormat>},
    {K::speed, ToolRun::engine, &oneFile<&Engines::changeSpeed, &Action::mediaSpeed>, false, heavy},
    {K::compressAudio, ToolRun::engine, &oneFile<&Engines::compressAudio, &Action::audioSize>},
    {K::recipe, ToolRun::recipe},
    {K::convertVideo, ToolRun::engine, &oneFile<&Engines::convertVideo, &Action::videoFormat>, false, heavy},
    {K::convertAudio, ToolRun::engine, &oneFile<&Engines::convertAudio, &Action::audioFormat>},
    {K::screenshot, ToolRun::system},
    {K::awake, ToolRun::system},
    {K::removeBackground, ToolRun::engine, &oneFile<&Engines::removeBackground>, false, heavy},
    {K::mergePDF, ToolRun::engine, &allFiles<&Engines::mergePDFs>, true},
    {K::compressPDF, ToolRun::engine, &oneFile<&Engines::compressPDF>},
    {K::gif, ToolRun::engine, &oneFile<&Engines::makeGIF>, false, heavy},
    {K::crop, ToolRun::editor},
    {K::resize, ToolRun::editor},
    {K::imagesToPDF, ToolRun::engine, &allFiles<&Engines::imagesToPDF>, true},
    {K::readText, ToolRun::copy, &oneFile<&Engines::readText>, false, heavy},
    {K::readCode, ToolRun::copy, &oneFile<&Engines::readCode>},
    {K::shareSafely, ToolRun::editor},
    {K::sign, ToolRun::editor},
    {K::annotate, ToolRun::editor},
    {K::backdrop, ToolRun::editor},
    {K::collage, ToolRun::editor},
    {K::organizePDF, ToolRun::editor},
    {K::pageNumbers, ToolRun::engine, &oneFile<&Engines::numberPages>},
    {K::searchable, ToolRun::engine, &oneFile<&Engines::makeSearchable>, false, heavy},
    {K::cutMedia, ToolRun::editor},
    {K::joinMedia, ToolRun::engine, &allFiles<&Engines::joinMedia>, true, heavy},
    {K::cropVideo, ToolRun::editor},
    {K::frames, ToolRun::editor},
    {K::fitVideo, ToolRun::editor},
    {K::duplicate, ToolRun::engine, &duplicate},
    {K::info, ToolRun::editor},
    {K::emoji, ToolRun::system},
    {K::music, ToolRun::system},
    {K::splitPDF, ToolRun::editor},
    {K::password, ToolRun::editor},
    {K::pagesToImages, ToolRun::engine, &oneFile<&Engines::pagesToImages>},
    {K::pdfText, ToolRun::copy, &oneFile<&Engines::pdfText>},
    {K::removeSound, ToolRun::engine, &oneFile<&Engines::removeSound>, false, heavy},
    {K::extractSound, ToolRun::engine, &oneFile<&Engines::extractSound>},
    {K::trim, ToolRun::editor},
    {K::more, ToolRun::system},
    {K::copyPath, ToolRun::copy},
    {K::airDrop, ToolRun::system},
    {K::float_, ToolRun::system},
    {K::clipboard, ToolRun::system},
    {K::moveTo, ToolRun::system},
    {K::copyTo, ToolRun::system},
    {K::rename, ToolRun::editor},
    {K::zip, ToolRun::engine, &zip, true},
    {K::terminal, ToolRun::system},
    {K::organize, ToolRun::editor},
    {K::uninstall, ToolRun::editor},
    {K::focus, ToolRun::system},
    {K::keyLock, ToolRun::system},
    {K::mute, ToolRun::system},
    {K::darkMode, ToolRun::system},
    {K::missionControl, ToolRun::system},
    {K::displayOff, ToolRun::system},
    {K::awakeLid, ToolRun::system},
    {K::awakeOff, ToolRun::system},
    {K::pickColour, ToolRun::system},
    {K::chooseFiles, ToolRun::system},
    {K::downloads, ToolRun::system},
};

constexpr bool inKindOrder()
{
    for (int i = 0; i < int(std::size(table)); ++i)
        if (table[i].kind != static_cast<Action::Kind>(i)) return false;
    return true;
}
static_assert(std::size(table) == Action::kindCount, "every kind of action has a row");
static_assert(inKindOrder(), "rows in the order of Action::Kind");

} // namespace

std::span<const Tool> toolTable() { return table; }

const Tool& toolOf(Action::Kind kind) { return table[static_cast<int>(kind)]; }

} // namespace kestrove
