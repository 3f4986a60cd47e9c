#pragma once

#include <QString>

namespace kestrove::platform {

// How page images are rewritten when a PDF is compressed.
struct PdfImageSettings {
    // No image keeps more pixels than it would need to fill its page at this resolution.
    double pixelsPerInch = 150;
    int jpegQuality = 72;
};

// Writes a copy of the PDF whose colour and grey page images are JPEG, downsampled to the
// settings, and whose objects are packed into compressed object streams. An image is only
// replaced when its new form is smaller; soft masks, image masks and colour spaces JPEG can't
// carry are left as they are. Throws PlatformError with the PDF library's text.
void writeCompressedPdf(const QString& source, const QString& target, const PdfImageSettings& settings = {});

// Writes a copy of the PDF through Ghostscript's PDF writer (its "ebook" settings: fonts
// subset and recompressed, images at 150 pixels an inch), which makes text PDFs far smaller
// than rewriting their images can. Ghostscript runs sandboxed (-dSAFER), without a shell, and is
// stopped after `timeLimitMs`. Its result is a new rendering of the document that may have lost
// anything the writer doesn't carry: the caller checks it (pdfKeeps) before using it. False
// when Ghostscript isn't there, fails or takes too long; the target is then removed.
bool writeRewrittenPdf(const QString& source, const QString& target, int timeLimitMs);

} // namespace kestrove::platform
