#pragma once

#include "privacy/PrivateDetails.h"

#include <QImage>
#include <QList>

namespace kestrove {

// The colour every covered box but a face is filled with.
QColor redactionFill();

// The picture with every hidden box covered, at the same pixel size: faces by a 6 × 6 mosaic
// made from the uncovered picture, every other kind by a flat nearly-black rectangle. Boxes are
// drawn in list order, a later one over an earlier one; visible boxes are left alone. Throws
// ToolError "This file can't be read" for an empty picture.
QImage redact(const QImage& picture, const QList<PrivateSpot>& spots);

} // namespace kestrove
