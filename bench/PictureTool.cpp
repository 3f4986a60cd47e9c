// Runs one picture engine the way the dial does, for comparing with the vips and ImageMagick
// commands on the same input:
//   bench_pictures convert  INPUT OUTDIR jpg|png|heic
//   bench_pictures compress INPUT OUTDIR small|medium|best
//   bench_pictures resize   INPUT OUTDIR PERCENT
// The result is placed in OUTDIR; its path is printed.
#include "JobClock.h"
#include "tools/PictureEdits.h"
#include "tools/Pictures.h"
#include "tools/ToolError.h"

#include <QDir>

#include <cstdio>
#include <cstring>

using namespace kestrove;

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s convert|compress|resize INPUT OUTDIR OPTION\n", argv[0]);
        return 2;
    }
    JobContext ctx;
    ctx.outputFolder = QDir(QString::fromLocal8Bit(argv[3])).absolutePath();
    ctx.temporaryFolder = *ctx.outputFolder;
    ctx.downloadsFolder = *ctx.outputFolder;
    const QString input = QDir().absoluteFilePath(QString::fromLocal8Bit(argv[2]));
    const char* option = argv[4];
    try {
        QString result;
        if (std::strcmp(argv[1], "convert") == 0) {
            const ImageFormat format = std::strcmp(option, "png") == 0    ? ImageFormat::png
                                       : std::strcmp(option, "heic") == 0 ? ImageFormat::heic
                                                                          : ImageFormat::jpg;
            result = bench::onWorker([&] { return convertImage(ctx, input, format); });
        } else if (std::strcmp(argv[1], "compress") == 0) {
            const ImageQuality quality = std::strcmp(option, "small") == 0    ? ImageQuality::small
                                         : std::strcmp(option, "medium") == 0 ? ImageQuality::medium
                                                                              : ImageQuality::best;
            result = bench::onWorker([&] { return compressImage(ctx, input, quality); });
        } else if (std::strcmp(argv[1], "resize") == 0) {
            result = bench::onWorker([&] { return resizeImage(ctx, input, ResizeTarget::percent(std::atof(option))); });
        } else {
            std::fprintf(stderr, "unknown tool %s\n", argv[1]);
            return 2;
        }
        std::printf("%s\n", qPrintable(result));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(error)));
        return 1;
    }
}
