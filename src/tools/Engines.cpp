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

} // namespace

Engines unavailableEngines()
{
    Engines e;
    unavailable(e.convertImage);
    unavailable(e.compressImage);
    unavailable(e.removeBackground);
    unavailable(e.makeGIF);
    unavailable(e.imagesToPDF);
    unavailable(e.pagesToImages);
    unavailable(e.compressPDF);
    unavailable(e.numberPages);
    unavailable(e.makeSearchable);
    unavailable(e.extractPdfText);
    unavailable(e.mergePDFs);
    unavailable(e.convertDocument);
    unavailable(e.compressVideo);
    unavailable(e.changeSpeed);
    unavailable(e.compressAudio);
    unavailable(e.convertVideo);
    unavailable(e.convertAudio);
    unavailable(e.removeSound);
    unavailable(e.extractSound);
    unavailable(e.joinMedia);
    unavailable(e.readText);
    unavailable(e.readCode);
    unavailable(e.pdfText);
    return e;
}

// The real engines. Starting from the unavailable table means an operation added to Engines
// without an engine says so on the card instead of doing nothing.
Engines defaultEngines()
{
    Engines e = unavailableEngines();

    // Pictures
    e.convertImage = convertImage;
    e.compressImage = compressImage;
    e.removeBackground = removeBackground;
    e.imagesToPDF = imagesToPDF;
    e.pagesToImages = pagesToImages;

    // PDFs and documents
    e.compressPDF = compressPDF;
    e.numberPages = numberPages;
    e.makeSearchable = makeSearchable;
    e.mergePDFs = mergePDFs;
    e.extractPdfText = extractPdfText;
    e.convertDocument = convertDocument;

    // Video and sound
    e.makeGIF = makeGIF;
    e.compressVideo = compressVideo;
    e.changeSpeed = changeSpeed;
    e.compressAudio = compressAudio;
    e.convertVideo = convertVideo;
    e.convertAudio = convertAudio;
    e.removeSound = removeSound;
    e.extractSound = extractSound;
    e.joinMedia = joinMedia;

    // Readers
    e.readText = readText;
    e.readCode = readCode;
    e.pdfText = [](const JobContext&, const QString& file) { return pdfText(file); };

    return e;
}

} // namespace kestrove
