// Runs one of Kestrove's media tools on a file, for timing beside the ffmpeg command:
//   bench_media compress FILE     (720p)
//   bench_media convert FILE      (to MOV)
//   bench_media trim FILE START END
//   bench_media fit FILE BYTES
//   bench_media sound FILE        (Save the sound)
// Results go beside FILE; the path of the result is printed.

#include "JobClock.h"
#include "core/Action.h"
#include "tools/FitVideo.h"
#include "tools/ToolError.h"
#include "tools/VideoTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace kestrove;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_media compress|convert|trim|fit|sound FILE [ARGS]\n");
        return 2;
    }
    const QString tool = args[1];
    const QString file = QFileInfo(args[2]).absoluteFilePath();
    JobContext ctx;
    ctx.temporaryFolder = QFileInfo(file).absolutePath() + QStringLiteral("/tmp");
    ctx.downloadsFolder = QFileInfo(file).absolutePath();
    QDir().mkpath(ctx.temporaryFolder);
    try {
        const auto job = [&]() -> QString {
            if (tool == u"compress") return compressVideo(ctx, file, VideoSize::p720);
            if (tool == u"convert") return convertVideo(ctx, file, VideoFormat::mov);
            if (tool == u"trim" && args.size() == 5)
                return trimMedia(ctx, file, QStringLiteral(" trimmed"), args[3].toDouble(), args[4].toDouble());
            if (tool == u"fit" && args.size() == 4) return fitVideo(ctx, file, args[3].toLongLong());
            if (tool == u"sound") return extractSound(ctx, file);
            return {};
        };
        const bool known = tool == u"compress" || tool == u"convert" || (tool == u"trim" && args.size() == 5) ||
                           (tool == u"fit" && args.size() == 4) || tool == u"sound";
        if (!known) {
            std::fprintf(stderr, "unknown tool or arguments\n");
            return 2;
        }
        const QString result = bench::onWorker(job);
        std::printf("%s\n", qPrintable(result));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(error)));
        return 1;
    }
}
