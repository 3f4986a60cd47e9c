// Runs the built-in recipe the way a drop on its slice does, or the same work as single tools
// one after the other, for comparing the two on the same input:
//   bench_recipe recipe INPUT OUTDIR     the built-in recipe through the recipe runner
//   bench_recipe tools  INPUT OUTDIR     resize to 1600 px, then convert to JPEG
//   bench_recipe all    INPUT OUTDIR     resize, remove the details, then convert to JPEG
// Temporary items and results go to OUTDIR; the final path is printed.
#include "JobClock.h"
#include "core/Recipe.h"
#include "recipes/RecipeRunner.h"
#include "tools/PictureEdits.h"
#include "tools/Pictures.h"
#include "tools/ToolError.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace kestrove;

namespace {

// What a user gets from the Resize tool asked for a longest side of 1600 pixels.
QString resizeTo1600(const JobContext& ctx, const QString& input)
{
    const ImageSource source = openImageSource(input);
    const double longest = std::max(source.info.width, source.info.height);
    return resizeImage(ctx, input, ResizeTarget::percent(1600.0 / longest * 100.0));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s recipe|tools|all INPUT OUTDIR\n", argv[0]);
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[3])).absolutePath();
    JobContext ctx;
    ctx.temporaryFolder = out;
    ctx.downloadsFolder = out;
    ctx.savingFolder = out;
    const QString input = QDir().absoluteFilePath(QString::fromLocal8Bit(argv[2]));
    try {
        QString result;
        if (std::strcmp(argv[1], "recipe") == 0) {
            result =
                bench::onWorker([&] { return runRecipe(stepTools(defaultEngines()), ctx, defaultRecipe(), input); });
        } else if (std::strcmp(argv[1], "tools") == 0) {
            result = bench::onWorker([&] { return convertImage(ctx, resizeTo1600(ctx, input), ImageFormat::jpg); });
        } else if (std::strcmp(argv[1], "all") == 0) {
            result = bench::onWorker(
                [&] { return convertImage(ctx, stripDetails(ctx, resizeTo1600(ctx, input)), ImageFormat::jpg); });
        } else {
            std::fprintf(stderr, "unknown mode %s\n", argv[1]);
            return 2;
        }
        std::printf("%s\n", qPrintable(result));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(error)));
        return 1;
    }
}
