/*
 * Packs files with writeZip in a temporary folder and judges the result from outside: by reading
 * the zip back with libarchive, by the permissions of the archive file, or by what is left on disk
 * after a failure. The reading helper returns a sorted map of entries, so a whole archive is
 * compared in one step, whatever order it was written in. Reading, and the writing in the first
 * test, run under a chosen locale that is put back afterwards.
 */
#include "platform/files/Archive.h"
#include "support/Umask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <locale.h>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrove::platform;

namespace {

// Runs `work` with this thread in the given locale.
template <typename F>
void inLocale(const char* name, F&& work)
{
    // A locale that is not installed gives null; the assertion then leaves this helper without
    // running `work`, so the caller's result keeps its starting value.
    locale_t chosen = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    ASSERT_NE(chosen, static_cast<locale_t>(nullptr)) << name;
    // uselocale changes the calling thread alone, and the old locale has to be back before the
    // chosen one is freed.
    locale_t previous = ::uselocale(chosen);
    work();
    ::uselocale(previous);
    ::freelocale(chosen);
}

struct Entry {
    unsigned type = 0;
    unsigned permissions = 0;
    std::string link;
    std::string data;
    bool operator==(const Entry&) const = default;
};

[[maybe_unused]] void PrintTo(const Entry& e, std::ostream* out)
{
    *out << "{type " << std::oct << e.type << " perm " << e.permissions << std::dec << " link '" << e.link << "' data '"
         << e.data << "'}";
}

// libarchive may convert names through the current locale, hence C.UTF-8 for the reading. An
// archive that cannot be opened gives an empty map.
std::map<std::string, Entry> readZip(const QString& path)
{
    std::map<std::string, Entry> result;
    inLocale("C.UTF-8", [&] {
        struct archive* a = archive_read_new();
        archive_read_support_format_zip(a);
        if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 1 << 16) == ARCHIVE_OK) {
            archive_entry* e = nullptr;
            while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
                // The link is null for an entry that is no symlink, and a std::string must not be
                // built from null.
                Entry entry{static_cast<unsigned>(archive_entry_filetype(e)),
                            static_cast<unsigned>(archive_entry_perm(e)),
                            archive_entry_symlink_utf8(e) ? archive_entry_symlink_utf8(e) : "",
                            {}};
                char buffer[256];
                la_ssize_t n = 0;
                // Zero marks the end of the entry's data and a negative value an error; both end
                // the loop.
                while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
                    entry.data.append(buffer, static_cast<size_t>(n));
                result[archive_entry_pathname_utf8(e)] = entry;
            }
        }
        archive_read_free(a);
    });
    return result;
}

} // namespace

TEST(Archive, KeepsNamesLinksAndPermissionsWhateverTheLocale)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Şarkılar");
    QDir().mkpath(folder + "/sub");
    {
        QFile f(folder + "/çiçek.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("flower");
    }
    ::chmod(QFile::encodeName(folder).constData(), 0705);
    ::chmod(QFile::encodeName(folder + "/sub").constData(), 0750);
    ::chmod(QFile::encodeName(folder + "/çiçek.txt").constData(), 0640);
    ASSERT_EQ(::symlink("../çiçek.txt", QFile::encodeName(folder + "/sub/bağ").constData()), 0);

    ArchiveOutcome outcome;
    // A process left in the "C" locale is where non-ASCII link targets used to get lost.
    inLocale("C", [&] { outcome = writeZip(dir.filePath("out.zip"), {{folder, "Şarkılar"}}); });
    ASSERT_EQ(outcome.failure, ArchiveFailure::none) << outcome.error.toStdString();

    // Folder names end in a slash, and a symlink has mode 0777 on Linux, whatever was set on the
    // files around it.
    const std::map<std::string, Entry> expected{
        {"Şarkılar/", {AE_IFDIR, 0705, "", ""}},
        {"Şarkılar/sub/", {AE_IFDIR, 0750, "", ""}},
        {"Şarkılar/sub/bağ", {AE_IFLNK, 0777, "../çiçek.txt", ""}},
        {"Şarkılar/çiçek.txt", {AE_IFREG, 0640, "", "flower"}},
    };
    EXPECT_EQ(readZip(dir.filePath("out.zip")), expected);
}

TEST(Archive, TheArchiveGetsWhatTheUmaskGivesANewFile)
{
    const kestrove::testing::UmaskForTest umask(027);
    QTemporaryDir dir;
    QFile file(dir.filePath("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(writeZip(dir.filePath("out.zip"), {{dir.filePath("a.txt"), "a.txt"}}).failure, ArchiveFailure::none);
    // 0666 without the bits of 027 leaves 0640.
    EXPECT_EQ(kestrove::testing::permissionsOf(dir.filePath("out.zip")), 0640);
}

TEST(Archive, AFailedArchiveIsRemoved)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.zip");
    const ArchiveOutcome unreadable = writeZip(out, {{dir.filePath("missing.txt"), "missing.txt"}});
    EXPECT_EQ(unreadable.failure, ArchiveFailure::unreadable);
    EXPECT_EQ(unreadable.path, dir.filePath("missing.txt"));
    EXPECT_FALSE(QFile::exists(out));

    QFile taken(out);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("someone's");
    taken.close();
    // A file already at the target is refused and keeps its content, even when there is nothing to
    // pack.
    EXPECT_EQ(writeZip(out, {}).failure, ArchiveFailure::unwritable);
    EXPECT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "someone's");
}
