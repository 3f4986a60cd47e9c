#pragma once

#include "tools/JobContext.h"
#include "tools/JobResult.h"
#include "tools/Placement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace kestrove {

inline void PrintTo(const Move& move, std::ostream* out)
{
    *out << '{' << move.from.toStdString() << " -> " << move.to.toStdString() << '}';
}

} // namespace kestrove

namespace kestrove::test {

inline void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A private little world for one test: the user's files, Downloads and the temporary folder
// (with its inbox) all inside one temporary folder, and a job context that points at them.
class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        files = root.filePath("files");
        QDir().mkpath(files);
        ctx.downloadsFolder = root.filePath("Downloads");
        QDir().mkpath(ctx.downloadsFolder);
        ctx.temporaryFolder = root.filePath("tmp");
        QDir().mkpath(ctx.temporaryFolder);
    }

    // A user's file in `files` (or in a subfolder named in `name`).
    QString userFile(const QString& name, const QByteArray& data = "user")
    {
        const QString path = files + u'/' + name;
        writeFile(path, data);
        return path;
    }

    // A file received into the inbox of dropped files.
    QString inboxFile(const QString& name, const QByteArray& data = "received")
    {
        const QString path = inboxFolder(ctx.temporaryFolder) + QStringLiteral("/DROP/") + name;
        writeFile(path, data);
        return path;
    }

    // A finished temporary result, as an engine leaves it.
    QString tempResult(const QString& extension, const QByteArray& data = "result")
    {
        const QString path = tempURL(ctx, extension);
        writeFile(path, data);
        return path;
    }

    QTemporaryDir root;
    QString files;
    JobContext ctx;
};

} // namespace kestrove::test
