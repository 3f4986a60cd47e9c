#pragma once

// Where a test's pointer goes to pick a slice of a dial drawn at its size as the settings come.

#include "core/FileDials.h"
#include "core/FileKind.h"
#include "core/Prefs.h"
#include "dial/DialGeometry.h"

#include <QPoint>
#include <QPointF>
#include <QString>

#include <cmath>
#include <optional>

namespace kestrove::testing {

// From the dial's centre to the middle of the file dial's slice titled `title` (halfway out
// along the ring), for `count` files of `kind`; none when that dial has no such slice.
inline std::optional<QPoint> sliceOffset(const QString& title, FileKind kind = FileKind::image, int count = 1)
{
    const Dial dial = arranged(makeFileDial(kind, count), Prefs{});
    for (int i = 0; i < dial.slices.size(); ++i) {
        if (dial.slices[i].title != title) continue;
        const double angle = 2 * M_PI * i / dial.slices.size(); // 0 points up, clockwise
        const double r = (dialGeometry::innerRadius + dialGeometry::ringRadius) / 2;
        return QPointF(r * std::sin(angle), -r * std::cos(angle)).toPoint();
    }
    return std::nullopt;
}

} // namespace kestrove::testing
