#pragma once

// Pictures made by the tests themselves with libvips and QPainter, and a job context whose
// folders live in a temporary directory.

#include "tools/JobContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vips/vips8>

#include <gtest/gtest.h>

namespace kestrove::fixtures {

struct PictureWorld {
    QTemporaryDir root;
    JobContext ctx;

    PictureWorld()
    {
        static const bool started = VIPS_INIT("kestrove-tests") == 0;
        EXPECT_TRUE(started);
        vips_cache_set_max(0);
        for (const char* folder : {"tmp", "in", "Downloads"}) QDir(root.path()).mkpath(folder);
        ctx.temporaryFolder = root.filePath("tmp");
        ctx.downloadsFolder = root.filePath("Downloads");
    }
    QString in(const QString& name) const { return root.filePath("in/" + name); }
    QStringList inputs() const
    {
        return QDir(root.filePath("in")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList temporaries() const
    {
        return QDir(ctx.temporaryFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

inline std::string name(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A colourful picture with enough detail that encoders have work to do: red across, green down,
// noise in blue; with `bands` 4 an alpha channel of 255.
inline vips::VImage texture(int width, int height, int bands = 3)
{
    using vips::VImage;
    const VImage xy = VImage::xyz(width, height);
    const VImage red = xy.extract_band(0) * (255.0 / width);
    const VImage green = xy.extract_band(1) * (255.0 / height);
    const VImage blue = VImage::gaussnoise(width, height, VImage::option()->set("mean", 128.0)->set("sigma", 25.0));
    VImage rgb = VImage::bandjoin({red, green, blue});
    if (bands == 4) rgb = rgb.bandjoin_const({255});
    return rgb.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// `image` with its alpha set to 0 inside the rectangle.
inline vips::VImage withClearArea(const vips::VImage& image, int left, int top, int width, int height)
{
    using vips::VImage;
    VImage rgba = image.bands() == 4 ? image : image.bandjoin_const({255});
    const VImage hole =
        VImage::black(width, height)
            .embed(left, top, image.width(), image.height(), VImage::option()->set("extend", VIPS_EXTEND_WHITE));
    const VImage alpha = (hole > 0).ifthenelse(rgba.extract_band(3), VImage::black(image.width(), image.height()));
    return rgba.extract_band(0, VImage::option()->set("n", 3))
        .bandjoin(alpha.cast(VIPS_FORMAT_UCHAR))
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A GIF of `frames` frames of 40 × 30.
inline void writeGif(const QString& path, int frames)
{
    using vips::VImage;
    std::vector<VImage> pages;
    for (int i = 0; i < frames; ++i) pages.push_back((texture(40, 30) + i * 20.0).cast(VIPS_FORMAT_UCHAR));
    VImage strip = VImage::arrayjoin(pages, VImage::option()->set("across", 1)).copy();
    strip.set("page-height", 30);
    strip.gifsave(name(path).c_str());
}

// The metadata value vips reads back for `field`, empty when there is none.
inline QString field(const QString& path, const char* fieldName)
{
    const vips::VImage image = vips::VImage::new_from_file(name(path).c_str());
    if (image.get_typeof(fieldName) == 0) return {};
    char* text = nullptr;
    if (vips_image_get_as_string(image.get_image(), fieldName, &text) != 0) return {};
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

inline vips::VImage opened(const QString& path)
{
    return vips::VImage::new_from_file(name(path).c_str());
}

// The value of one band at a pixel.
inline double at(const vips::VImage& image, int x, int y, int band)
{
    return image.getpoint(x, y)[size_t(band)];
}

} // namespace kestrove::fixtures

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
