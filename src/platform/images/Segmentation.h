#pragma once

#include <QImage>

namespace kestrove::platform {

// The main subject of a photo as a soft mask (Format_Grayscale8 of the picture's size, 255 on
// the subject, 0 on the background). No shippable segmentation model is available here, so the
// mask comes from GrabCut seeded by a saliency and colour-contrast estimate with a centre prior.
// A null image when no clear subject stands out: the mask is empty, or covers almost all of it.
QImage subjectMask(const QImage& image);

} // namespace kestrove::platform
