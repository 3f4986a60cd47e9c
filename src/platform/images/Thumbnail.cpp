/*
 * Has libvips shrink a picture while loading it, then brings the result to four 8-bit sRGB bands
 * that fit a QImage byte for byte. A failure at any step ends in a null image.
 */
#include "platform/images/Thumbnail.h"

#include "platform/images/VipsStart.h"

#include <QFile>

#include <vips/vips8>

#include <cstring>

namespace kestrove::platform {

QImage pictureThumbnail(const QString& path, int longestSide)
{
    if (longestSide <= 0 || !startVips()) return {};
    using vips::VImage;
    try {
        // A source, unlike a file name, is never parsed for "[options]".
        const vips::VSource source = vips::VSource::new_from_file(QFile::encodeName(path).constData());
        if (!vips_foreign_find_load_source(source.get_source())) return {};
        // Width and height both get the limit, so 4000 x 3000 at 256 becomes 256 x 192; smaller
        // pictures aren't enlarged.
        VImage image = VImage::thumbnail_source(source, longestSide,
                                                VImage::option()
                                                    ->set("height", longestSide)
                                                    ->set("size", VIPS_SIZE_DOWN)
                                                    ->set("fail_on", VIPS_FAIL_ON_ERROR));
        if (image.interpretation() != VIPS_INTERPRETATION_sRGB) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
        if (image.bands() == 3) image = image.bandjoin_const({255});
        if (image.bands() != 4) return {};
        size_t length = 0;
        // Evaluation is lazy, so damaged pixel data may only throw here.
        void* data = image.write_to_memory(&length);
        QImage result(image.width(), image.height(), QImage::Format_RGBA8888);
        // Four bytes per pixel leave no row padding, so one copy fits.
        if (!result.isNull() && length == size_t(result.sizeInBytes()))
            std::memcpy(result.bits(), data, length);
        else
            result = QImage();
        // The buffer belongs to the caller and came from GLib's allocator.
        g_free(data);
        return result;
    } catch (const vips::VError&) {
        return {};
    }
}

} // namespace kestrove::platform
