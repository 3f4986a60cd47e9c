#pragma once

#include "platform/media/MediaProbe.h"
#include "support/MediaClips.h"
#include "tools/JobContext.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrove::testing {

// A folder of clips made once for a suite, a context whose temporary folder lies inside it,
// and the results placed beside the clips.
class MediaSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        QDir(folder->path()).mkpath(QStringLiteral("tmp"));
        QDir(folder->path()).mkpath(QStringLiteral("Downloads"));
    }
    static void TearDownTestSuite() { delete folder; }

    static QString path(const QString& name) { return folder->path() + u'/' + name; }

    static JobContext context()
    {
        JobContext ctx;
        ctx.temporaryFolder = path(QStringLiteral("tmp"));
        ctx.downloadsFolder = path(QStringLiteral("Downloads"));
        return ctx;
    }

    // The clip under this name, made on first use.
    static QString clip(const QString& name, const ClipSpec& shape = {})
    {
        const QString file = path(name);
        if (!QFile::exists(file)) makeClip(file, shape);
        return file;
    }

    static platform::MediaInfo probe(const QString& file)
    {
        auto info = platform::probeMedia(file);
        if (!info) ADD_FAILURE() << "can't probe " << file.toStdString();
        return info.value_or(platform::MediaInfo{});
    }

    // Nothing is left in the temporary folder after a tool ends.
    static void expectNoTemporaryFiles()
    {
        EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty(QDir::Files | QDir::NoDotAndDotDot));
    }

    static inline QTemporaryDir* folder = nullptr;
};

} // namespace kestrove::testing
