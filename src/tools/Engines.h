#pragma once

#include "core/Action.h"
#include "tools/JobContext.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kestrove {

// The engine operations the job runner calls, one entry each. The runner reaches the engines
// only through this table (the tool table names the entry of each tool), so tests run it with
// fakes; each engine plugs in once, in the list of entries in Engines.cpp.
//
// Every entry takes the job's context first. An entry that makes a file writes it into a
// temporary item (tempURL) and places it itself (placeResult or keepIfSmaller), then returns
// the placed path; the readers return text. All throw ToolError (or PlatformError) with the
// finished user text. They run on the job's worker thread and may block (an engine waits for
// its own external tool or library); long ones report through ctx.progress.
struct Engines {
    using File = const QString&;
    using Files = const QStringList&;

    // Pictures
    std::function<QString(const JobContext&, File, ImageFormat)> convertImage;
    std::function<QString(const JobContext&, File, ImageQuality)> compressImage;
    std::function<QString(const JobContext&, File)> removeBackground;
    std::function<QString(const JobContext&, File)> makeGIF;        // a video's first 15 seconds
    std::function<QString(const JobContext&, Files)> imagesToPDF;   // one PDF of all pictures
    std::function<QString(const JobContext&, File)> pagesToImages;  // a placed folder of pictures

    // PDFs and documents
    std::function<QString(const JobContext&, File)> compressPDF;
    std::function<QString(const JobContext&, File)> numberPages;
    std::function<QString(const JobContext&, File)> makeSearchable;
    std::function<QString(const JobContext&, File, DocFormat)> extractPdfText;
    std::function<QString(const JobContext&, Files)> mergePDFs;
    std::function<QString(const JobContext&, File, DocFormat)> convertDocument;

    // Video and sound
    std::function<QString(const JobContext&, File, VideoSize)> compressVideo;
    std::function<QString(const JobContext&, File, MediaSpeed)> changeSpeed;
    std::function<QString(const JobContext&, File, AudioSize)> compressAudio;
    std::function<QString(const JobContext&, File, VideoFormat)> convertVideo;
    std::function<QString(const JobContext&, File, AudioFormat)> convertAudio;
    std::function<QString(const JobContext&, File)> removeSound;
    std::function<QString(const JobContext&, File)> extractSound;
    std::function<QString(const JobContext&, Files)> joinMedia;

    // Readers for the copy-text actions: the text itself, nothing placed.
    std::function<QString(const JobContext&, File)> readText; // recognised text of a picture
    std::function<QString(const JobContext&, File)> readCode; // payloads of the codes in a picture
    std::function<QString(const JobContext&, File)> pdfText;  // the text of a PDF
};

// Every entry throwing ToolError "This tool isn't available yet": what a fake starts from.
Engines unavailableEngines();

// The engines of the app.
Engines defaultEngines();

} // namespace kestrove
