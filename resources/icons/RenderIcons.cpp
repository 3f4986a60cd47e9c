// Draws the app's icon for the icon theme with the same code as the mark in its windows:
// render-icons <folder> <side>... writes <folder>/<side>x<side>/apps/kestrove.png.

#include "settings/BrandMark.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <side>...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        if (side <= 0 || side > 1024) {
            std::fprintf(stderr, "not a size: %s\n", argv[i]);
            return 2;
        }
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        kestrove::paintBrandMark(painter, QRectF(0, 0, side, side));
        painter.end();
        const QString place = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(side);
        if (!QDir().mkpath(place) || !image.save(place + QStringLiteral("/kestrove.png"))) {
            std::fprintf(stderr, "couldn't write %s\n", qPrintable(place));
            return 1;
        }
    }
    return 0;
}
