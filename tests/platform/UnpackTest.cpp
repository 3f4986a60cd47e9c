/*
 * Builds small archives, runs unpackTarball on them and checks both its answer and what it leaves
 * on disk. Each Unpacking owns a temporary root with the target folder inside it, so anything that
 * escapes turns up as a sibling of that folder. The tests go from links that resolve inside,
 * through paths and link chains that lead out, to the limits on bytes and entries.
 */
#include "platform/files/Unpack.h"

#include "support/Tarball.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrove::platform;
using kestrove::test::snapshot;
using kestrove::test::tarball;
using kestrove::test::TarEntry;

namespace {

// An archive unpacked into root/into; what the unpacker may touch is root/into alone.
struct Unpacking {
    QTemporaryDir root;
    // Built from root, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    QString into = root.filePath(QStringLiteral("into"));
    QString error;

    // The archive lies beside the target folder only while it is unpacked. It is removed whatever
    // the outcome, so beside() lists nothing that the test itself put there.
    bool unpack(const QList<TarEntry>& entries, UnpackLimits limits = {})
    {
        const QString archive = root.filePath(QStringLiteral("a.tar.gz"));
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly) || f.write(tarball(entries)) < 0) return false;
        // Closing flushes what QFile still buffers; unpackTarball opens the archive by its path
        // and would otherwise find it cut short.
        f.close();
        QDir().mkdir(into);
        const bool ok = unpackTarball(archive, into, limits, &error);
        QFile::remove(archive);
        return ok;
    }
    // Whatever lies beside the folder it unpacked into.
    QStringList beside() const
    {
        // Without System, Qt leaves out links whose target does not exist, and an escaped link
        // could go unseen.
        QStringList names =
            QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("into"));
        return names;
    }
    qint64 bytesWritten() const
    {
        qint64 total = 0;
        for (const QByteArray& data : snapshot(into)) total += data.size();
        return total;
    }
};

} // namespace

TEST(Unpack, FilesFoldersAndLinksThatStayInsideAreTaken)
{
    Unpacking u;
    // The last link climbs with "..", but read from app/ it goes to app/lib and back to
    // app/kestrove, so it never leaves the target folder.
    ASSERT_TRUE(u.unpack({{QStringLiteral("app"), {}, 'd'},
                          {QStringLiteral("app/kestrove"), "program"},
                          {QStringLiteral("app/lib"), {}, 'd'},
                          {QStringLiteral("app/lib/libx.so.1"), "library"},
                          {QStringLiteral("app/lib/libx.so"), "libx.so.1", 'l'},
                          {QStringLiteral("app/current"), "lib/../kestrove", 'l'}}))
        << u.error.toStdString();
    EXPECT_EQ(snapshot(u.into).keys(),
              (QStringList{QStringLiteral("app"), QStringLiteral("app/current"), QStringLiteral("app/kestrove"),
                           QStringLiteral("app/lib"), QStringLiteral("app/lib/libx.so"),
                           QStringLiteral("app/lib/libx.so.1")}));
    // Reading through the link shows that its target was kept relative to app/lib.
    QFile library(u.into + QStringLiteral("/app/lib/libx.so"));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    EXPECT_EQ(library.readAll(), "library");
}

// Each of these is refused whole, and nothing appears outside the folder, not even a parent
// folder made on the way to an entry that is then refused.
TEST(Unpack, PathsAndLinkChainsThatLeadOutAreRefusedBeforeAnythingIsMadeOutside)
{
    // In the chains, "here" points to the folder itself, so "here/.." is the folder's parent.
    // Taken as plain text the same path would cancel out to the folder; only following the link
    // shows that it leads out.
    const struct {
        const char* what;
        QList<TarEntry> entries;
    } cases[] = {
        {"a path that climbs out", {{QStringLiteral("../outside/x"), "x"}}},
        {"an absolute path", {{QStringLiteral("/tmp/outside"), "x"}}},
        {"a link straight out", {{QStringLiteral("lib"), "/etc", 'l'}}},
        {"a link one level up", {{QStringLiteral("lib"), "..", 'l'}}},
        {"a file through a chain of links",
         {{QStringLiteral("here"), ".", 'l'},
          {QStringLiteral("up"), "here/..", 'l'},
          {QStringLiteral("up/outside/x"), "x"}}},
        {"a chain of links no file goes through",
         {{QStringLiteral("here"), ".", 'l'}, {QStringLiteral("up"), "here/..", 'l'}}},
        {"a chain made in the other order",
         {{QStringLiteral("up"), "here/..", 'l'}, {QStringLiteral("here"), ".", 'l'}}},
        {"a folder entry through a link",
         {{QStringLiteral("sub"), "..", 'l'}, {QStringLiteral("sub/outside"), {}, 'd'}}},
    };
    for (const auto& c : cases) {
        Unpacking u;
        EXPECT_FALSE(u.unpack(c.entries)) << c.what;
        EXPECT_EQ(u.beside(), QStringList{}) << c.what;
    }
}

TEST(Unpack, AnArchiveThatUnpacksToMoreThanTheLimitsIsRefusedEarly)
{
    {
        // 64 MB of zeros packs into some 64 KB; the unpacker stops near the limit.
        Unpacking u;
        // The limits are 1,048,576 bytes and 100 entries; a single entry can only break the first.
        EXPECT_FALSE(u.unpack({{QStringLiteral("big"), {}, 'z', 64LL << 20}}, UnpackLimits{1 << 20, 100}));
        EXPECT_LE(u.bytesWritten(), (1 << 20) + (1 << 16));
    }
    {
        Unpacking u;
        QList<TarEntry> many;
        for (int i = 0; i < 50; ++i) many.append({QStringLiteral("f%1").arg(i), "x"});
        EXPECT_FALSE(u.unpack(many, UnpackLimits{1 << 20, 20}));
        EXPECT_LE(snapshot(u.into).size(), 20);
        // Exactly 20 entries pass, so the limit itself is still allowed.
        Unpacking fits;
        EXPECT_TRUE(fits.unpack(many.mid(0, 20), UnpackLimits{1 << 20, 20})) << fits.error.toStdString();
    }
    {
        // Several files that each stay under the limit but together pass it.
        Unpacking u;
        // Each file has 614,400 bytes, together 1,228,800 against a limit of 1,048,576.
        EXPECT_FALSE(u.unpack({{QStringLiteral("a"), {}, 'z', 600 << 10}, {QStringLiteral("b"), {}, 'z', 600 << 10}},
                              UnpackLimits{1 << 20, 100}));
        EXPECT_LE(u.bytesWritten(), (1 << 20) + (1 << 16));
    }
}
