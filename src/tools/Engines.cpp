#include "tools/Engines.h"

#include "core/Texts.h"
#include "tools/AudioTools.h"
#include "tools/Documents.h"
#include "tools/Pdfs.h"
#include "tools/PictureEdits.h"
#include "tools/Pictures.h"
#include "tools/TextReading.h"
#include "tools/ToolError.h"
#include "tools/VideoTools.h"

#include <type_traits>

namespace kestrove {

namespace {

using K = Action::Kind;
using Files = const QStringList&;

// A family function of one file, given the action's option when it takes one.
template <auto engine, auto option = nullptr>
QString oneFile(const JobContext& ctx, Files files, const Action& action)
{
    if constexpr (std::is_null_pointer_v<decltype(option)>)
        return engine(ctx, files.first());
    else
        return engine(ctx, files.first(), (action.*option)());
}

// A family function that makes one result of all the files.
template <auto engine>
QString allFiles(const JobContext& ctx, Files files, const Action&)
{
    return engine(ctx, files);
}

QString textOfPdf(const JobContext&, Files files, const Action&)
{
    return pdfText(files.first());
}

} // namespace

Engines defaultEngines()
{
    return {
        // Pictures
        {K::convert, oneFile<convertImage, &Action::imageFormat>},
        {K::compressImage, oneFile<compressImage, &Action::imageQuality>},
        {K::removeBackground, oneFile<removeBackground>},
        {K::gif, oneFile<makeGIF>}, // a video's first 15 seconds
        {K::imagesToPDF, allFiles<imagesToPDF>},
        {K::pagesToImages, oneFile<pagesToImages>}, // a placed folder of pictures

        // PDFs and documents
        {K::compressPDF, oneFile<compressPDF>},
        {K::pageNumbers, oneFile<numberPages>},
        {K::searchable, oneFile<makeSearchable>},
        {K::pdfTo, oneFile<extractPdfText, &Action::docFormat>},
        {K::mergePDF, allFiles<mergePDFs>},
        {K::document, oneFile<convertDocument, &Action::docFormat>},

        // Video and sound
        {K::compressVideo, oneFile<compressVideo, &Action::videoSize>},
        {K::speed, oneFile<changeSpeed, &Action::mediaSpeed>},
        {K::compressAudio, oneFile<compressAudio, &Action::audioSize>},
        {K::convertVideo, oneFile<convertVideo, &Action::videoFormat>},
        {K::convertAudio, oneFile<convertAudio, &Action::audioFormat>},
        {K::removeSound, oneFile<removeSound>},
        {K::extractSound, oneFile<extractSound>},
        {K::joinMedia, allFiles<joinMedia>},

        // Readers for the copy-text actions: the text itself, nothing placed.
        {K::readText, oneFile<readText>}, // recognised text of a picture
        {K::readCode, oneFile<readCode>}, // payloads of the codes in a picture
        {K::pdfText, textOfPdf},
    };
}

Engines unavailableEngines()
{
    Engines engines = defaultEngines();
    for (auto& [kind, engine] : engines)
        engine = [](const JobContext&, Files, const Action&) -> QString {
            throw ToolError(localize("This tool isn't available yet"));
        };
    return engines;
}

QString runEngine(const Engines& engines, const JobContext& ctx, const QStringList& files, const Action& action)
{
    const auto found = engines.find(action.kind());
    if (found == engines.end() || !found->second) throw ToolError(localize("This file can't be read"));
    return found->second(ctx, files, action);
}

} // namespace kestrove
