/*
 * Exercises FileDefaults, a key-value store kept as a JSON object in one file, against real files
 * in a temporary folder. Two helpers look at the disk directly, one for permission bits and one
 * for raw bytes, so the tests check what was written and not just what the object answers. They
 * expect a change to reach the file while the object is still alive, unusable input to count as
 * empty, and values to stay readable when nothing can be saved.
 */
#include "platform/files/Defaults.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrove::platform;

namespace {

// The mask drops the file type bits and keeps the permissions, so a private file compares equal to
// 0600. A failed stat gives -1, which no real mode can equal.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(FileDefaults, WritesAPrivateFileInAPrivateFolderAndReadsItBack)
{
    QTemporaryDir home;
    const QString path = home.filePath("config/kestrove/defaults.json");
    {
        // This scope destroys the first object, so the one created further down can get its values
        // from the file alone.
        FileDefaults defaults(path);
        EXPECT_FALSE(defaults.contains("welcomed"));
        EXPECT_FALSE(QFile::exists(path)); // reading creates nothing
        defaults.setValue("welcomed", true);
        defaults.setValue("prefs", QJsonObject{{"style", "orbit"}});
        defaults.setValue("AppleLanguages", QJsonArray{"tr"});
        defaults.remove("AppleLanguages");
    }
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(home.filePath("config/kestrove")), 0700);
    EXPECT_EQ(modeOf(home.filePath("config")), 0700);

    FileDefaults again(path);
    EXPECT_EQ(again.value("welcomed"), true);
    EXPECT_EQ(again.value("prefs"), (QJsonObject{{"style", "orbit"}}));
    EXPECT_FALSE(again.contains("AppleLanguages"));
    EXPECT_TRUE(again.value("missing").isUndefined());
}

TEST(FileDefaults, ReplacingAnOpenFileMakesItPrivate)
{
    QTemporaryDir home;
    const QString path = home.filePath("defaults.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"clipboardOn": false})");
    }
    // Set explicitly because the mode of a new file depends on the umask; the check for 0600 below
    // needs a start that is known to be wider.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    FileDefaults defaults(path);
    EXPECT_EQ(defaults.value("clipboardOn"), false);
    defaults.setValue("welcomed", true);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(QJsonDocument::fromJson(contents(path)).object(),
              (QJsonObject{{"clipboardOn", false}, {"welcomed", true}}));
}

TEST(FileDefaults, ADamagedFileReadsAsEmptyAndStaysUntilTheFirstChange)
{
    QTemporaryDir home;
    const QString path = home.filePath("defaults.json");
    // Two kinds of damage: JSON cut off in the middle, and valid JSON whose top level is an array,
    // not an object.
    for (const QByteArray& damaged : {QByteArray("{\"prefs\": {"), QByteArray("[1, 2]")}) {
        {
            QFile f(path);
            // Truncate matters in the second round, when the first has left a valid object in the
            // same file.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(damaged);
        }
        FileDefaults defaults(path);
        EXPECT_FALSE(defaults.contains("prefs"));
        defaults.remove("prefs"); // removing what isn't there changes nothing
        EXPECT_EQ(contents(path), damaged);
        defaults.setValue("welcomed", true);
        EXPECT_EQ(QJsonDocument::fromJson(contents(path)).object(), (QJsonObject{{"welcomed", true}}));
    }
}

// A pipe would block the launch and a link to a device would be read without end: neither is
// read, and neither is a file that outgrew the cap.
TEST(FileDefaults, ReadsOnlyARegularFileOfABoundedSize)
{
    QTemporaryDir home;
    const QString pipe = home.filePath("pipe.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(FileDefaults(pipe).contains("prefs"));

    const QString device = home.filePath("device.json");
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    EXPECT_FALSE(FileDefaults(device).contains("prefs"));

    const QString huge = home.filePath("huge.json");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"prefs\": true, \"pad\": \"");
        // The padding alone fills the cap and the JSON around it adds 26 bytes. The text is still
        // well formed, so its size is the one reason for "prefs" to be absent.
        f.write(QByteArray(kMaxDefaultsBytes, 'x'));
        f.write("\"}");
    }
    EXPECT_FALSE(FileDefaults(huge).contains("prefs"));

    // A link to a regular file (a managed dotfile) is followed.
    const QString real = home.filePath("real.json");
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"prefs\": true}");
    }
    const QString linked = home.filePath("linked.json");
    ASSERT_TRUE(QFile::link(real, linked));
    EXPECT_TRUE(FileDefaults(linked).contains("prefs"));
}

TEST(FileDefaults, AFolderThatCantBeMadeKeepsValuesInMemory)
{
    QTemporaryDir home;
    {
        // A plain file under the folder's name makes creating the folder fail whatever the user's
        // permissions are, even for root.
        QFile blocker(home.filePath("config"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    }
    FileDefaults defaults(home.filePath("config/kestrove/defaults.json"));
    defaults.setValue("welcomed", true);
    EXPECT_EQ(defaults.value("welcomed"), true);
    // The failed save must not have cleared the obstacle away by replacing the user's file with a
    // folder.
    EXPECT_TRUE(QFileInfo(home.filePath("config")).isFile());
}
