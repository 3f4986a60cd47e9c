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


namespace kestrove {

namespace {

template <typename Result, typename... Args>
void unavailable(std::function<Result(Args...)>& entry)
{
    entry = [](Args...) -> Result { throw ToolError(localize("This tool isn't available yet")); };
}

// Every entry with its engine, in one list.
template <typename Visit>
void eachEntry(Engines& e, Visit&& visit)
{
    // Pictures
    visit(e.convertImage, convertImage);
    visit(e.compressImage, compressImage);
    visit(e.removeBackground, removeBackground);
    visit(e.makeGIF, makeGIF);
    visit(e.imagesToPDF, imagesToPDF);
    visit(e.pagesToImages, pagesToImages);

    // PDFs and documents
    visit(e.compressPDF, compressPDF);
    visit(e.numberPages, numberPages);
    visit(e.makeSearchable, makeSearchable);
    visit(e.extractPdfText, extractPdfText);
    visit(e.mergePDFs, mergePDFs);
    visit(e.convertDocument, convertDocument);

    // Video and sound
    visit(e.compressVideo, compressVideo);
    visit(e.changeSpeed, changeSpeed);
    visit(e.compressAudio, compressAudio);
    visit(e.convertVideo, convertVideo);
    visit(e.convertAudio, convertAudio);
    visit(e.removeSound, removeSound);
    visit(e.extractSound, extractSound);
    visit(e.joinMedia, joinMedia);

    // Readers
    visit(e.readText, readText);
    visit(e.readCode, readCode);
    visit(e.pdfText, [](const JobContext&, const QString& file) { return pdfText(file); });
}

} // namespace

Engines unavailableEngines()
{
    Engines e;
    eachEntry(e, [](auto& entry, const auto&) { unavailable(entry); });
    return e;
}

Engines defaultEngines()
{
    Engines e;
    eachEntry(e, [](auto& entry, const auto& engine) { entry = engine; });
    return e;
}

} // namespace kestrove
