#pragma once

// A private little world for a test of jobs: the user's files, Downloads and the temporary
// folder (with its inbox of dropped files) all inside one temporary folder, and a job context
// that points at them. Also the few file helpers such tests read and write with.

#include "tools/JobContext.h"
#include "tools/Placement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrove::testing {

inline void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct JobFolders {
    QTemporaryDir root;
    QString files;
    JobContext ctx;

    JobFolders()
    {
        EXPECT_TRUE(root.isValid());
        files = root.filePath("files");
        ctx.downloadsFolder = root.filePath("Downloads");
        ctx.temporaryFolder = root.filePath("tmp");
        for (const QString& folder : {files, ctx.downloadsFolder, ctx.temporaryFolder}) QDir().mkpath(folder);
    }

    // A user's file in `files` (or in a subfolder named in `name`).
    QString userFile(const QString& name, const QByteArray& data = "user")
    {
        const QString path = files + u'/' + name;
        writeFile(path, data);
        return path;
    }

    // A file received from another app, in a drop folder of the inbox.
    QString inboxFile(const QString& name, const QByteArray& data = "received")
    {
        const QString path = inboxFolder(ctx.temporaryFolder) + QStringLiteral("/DROP/") + name;
        writeFile(path, data);
        return path;
    }
};

} // namespace kestrove::testing
