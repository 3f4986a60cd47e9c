// Runs one of Kestrove's media tools on a file, for timing beside the ffmpeg command:
//   bench_media compress FILE     (720p)
//   bench_media convert FILE      (to MOV)
//   bench_media trim FILE START END
//   bench_media fit FILE BYTES
//   bench_media sound FILE        (Save the sound)
// Results go beside FILE; the path of the result is printed.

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
        QString result;
        if (tool == u"compress") result = compressVideo(ctx, file, VideoSize::p720);
        else if (tool == u"convert") result = convertVideo(ctx, file, VideoFormat::mov);
        else if (tool == u"trim" && args.size() == 5)
            result = trimMedia(ctx, file, QStringLiteral(" trimmed"), args[3].toDouble(), args[4].toDouble());
        else if (tool == u"fit" && args.size() == 4) result = fitVideo(ctx, file, args[3].toLongLong());
        else if (tool == u"sound") result = extractSound(ctx, file);
        else {
            std::fprintf(stderr, "unknown tool or arguments\n");
            return 2;
        }
        std::printf("%s\n", qPrintable(result));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(error)));
        return 1;
    }
}
