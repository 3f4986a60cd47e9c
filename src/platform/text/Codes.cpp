/*
 * Finds barcodes of any format ZXing knows by flattening the picture to 8-bit grey and handing
 * those pixels to the library.
 */
#include "platform/text/Codes.h"

#include <QPainter>

#include <ReadBarcode.h>

namespace kestrove::platform {

QList<DetectedCode> detectCodes(const QImage& image)
{
    if (image.isNull()) return {};
    QImage grey(image.size(), QImage::Format_Grayscale8);
    // Transparent parts of the picture end up white instead of whatever the new buffer held.
    grey.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&grey);
        painter.drawImage(0, 0, image);
    }
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Any);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    // The view borrows the pixels, so grey must outlive it. The row stride is passed because
    // QImage pads rows to four bytes: 101 pixels take 104.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    QList<DetectedCode> codes;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid()) continue;
        DetectedCode code;
        code.text = QString::fromStdString(result.text());
        code.binary = result.contentType() == ZXing::ContentType::Binary;
        code.format = QString::fromStdString(ZXing::ToString(result.format()));
        for (const auto& corner : result.position()) code.position << QPoint(corner.x, corner.y);
        codes.append(code);
    }
    return codes;
}

} // namespace kestrove::platform
