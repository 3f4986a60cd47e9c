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

} // namespace kestrove::platform
