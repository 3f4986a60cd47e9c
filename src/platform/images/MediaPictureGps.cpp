#include "platform/images/MediaPictureGps.h"

#include "platform/images/VipsStart.h"

#include <QFile>

#include <vips/vips.h>

namespace kestrove::platform {

bool pictureHasLocation(const QString& path)
{
    startVips();
    // From a source, not a file name, so that brackets in a name are never read as options.
    VipsSource* source = vips_source_new_from_file(QFile::encodeName(path).constData());
    if (!source) {
        vips_error_clear();
        return false;
    }
    // The header alone: the loader parses the EXIF block into fields, GPS ones as "exif-ifd3-".
    VipsImage* image = vips_image_new_from_source(source, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    g_object_unref(source);
    if (!image) {
        vips_error_clear();
        return false;
    }
    bool found = false;
    if (gchar** fields = vips_image_get_fields(image)) {
        for (gchar** field = fields; *field && !found; ++field) found = g_str_has_prefix(*field, "exif-ifd3-");
        g_strfreev(fields);
    }
    g_object_unref(image);
    return found;
}

} // namespace kestrove::platform
