#include "app/Inbox.h"

#include "core/Texts.h"
#include "platform/PlatformError.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrove;

namespace {

// The private temporary folder, and with it the inbox, inside a folder of the test's own.
class Inbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", home_.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", previous_); }
    QString home() const { return home_.path(); }

private:
    QTemporaryDir home_;
    QByteArray previous_;
};

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

TEST_F(Inbox, EachDropGetsAFreshPrivateFolderAndLaunchClearsTheTemporaryFolder)
{
    const QString inbox = inboxFolder();
    EXPECT_EQ(inbox, home() + "/kestrove/tmp/kestrove-inbox");
    const QString first = makeInboxFolder();
    const QString second = makeInboxFolder();
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).absolutePath(), inbox);
    EXPECT_EQ(modeOf(first), 0700);
    EXPECT_EQ(modeOf(inbox), 0700);

    // Clearing removes links, never what they point to.
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.filePath("keep.txt"), "mine"));
    ASSERT_TRUE(writeFile(first + "/received.png", "x"));
    ASSERT_TRUE(QFile::link(outside.path(), second + "/link"));
    // What a job that was killed half-way left beside the inbox goes as well.
    const QString temporary = home() + "/kestrove/tmp";
    ASSERT_TRUE(writeFile(temporary + "/kestrove-1B2C.jpg", ""));
    ASSERT_TRUE(writeFile(temporary + "/.partial", "x"));
    ASSERT_TRUE(QDir().mkpath(temporary + "/work/inner"));
    ASSERT_TRUE(QFile::link(outside.path(), temporary + "/outside"));
    clearInbox();
    EXPECT_FALSE(QFileInfo::exists(inbox));
    EXPECT_TRUE(QDir(temporary).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(modeOf(temporary), 0700) << "the folder itself stays, private";
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
    clearInbox(); // nothing there: silent
}

TEST_F(Inbox, AFolderThatCannotBeMadeIsReported)
{
    // The private temporary folder can't hold a folder: a file stands where the inbox would be.
    ASSERT_TRUE(QDir().mkpath(home() + "/kestrove/tmp"));
    ASSERT_TRUE(writeFile(inboxFolder(), "in the way"));
    EXPECT_THROW(makeInboxFolder(), PlatformError);
}

TEST_F(Inbox, PictureDataIsSavedUnderTheFirstFreeName)
{
    const QString folder = makeInboxFolder();
    ASSERT_TRUE(writeFile(folder + "/image.png", "old"));
    ASSERT_TRUE(writeFile(folder + "/image 2.png", "old"));
    const QString saved = saveRawImage(RawImage{"new picture", "png"}, folder);
    EXPECT_EQ(saved, folder + "/image 3.png");
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new picture");
    EXPECT_EQ(saveRawImage(RawImage{"t", "tiff"}, folder), folder + "/image.tiff");

    // A dangling link counts as taken: nothing is written through it.
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.filePath("target.png"), folder + "/image 4.png"));
    EXPECT_EQ(saveRawImage(RawImage{"x", "png"}, folder), folder + "/image 5.png");
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("target.png")));

    EXPECT_THROW(saveRawImage(RawImage{"x", "png"}, folder + "/missing"), PlatformError);
}

TEST_F(Inbox, WhenEveryNameIsTakenNothingIsSaved)
{
    const QString folder = makeInboxFolder();
    ASSERT_TRUE(writeFile(folder + "/image.png", ""));
    for (int i = 2; i <= 999; ++i) ASSERT_TRUE(writeFile(folder + QString("/image %1.png").arg(i), ""));
    try {
        saveRawImage(RawImage{"x", "png"}, folder);
        ADD_FAILURE() << "saved although every name was taken";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.text(), localize("The result couldn't be saved"));
    }
}

TEST_F(Inbox, TemporaryDropsAreToldThroughSymbolicLinks)
{
    const QString drop = makeInboxFolder();
    ASSERT_TRUE(writeFile(drop + "/received.png", "x"));
    // The same temporary folder reached through a link.
    const QString linked = home() + "/linked-tmp";
    ASSERT_TRUE(QFile::link(home() + "/kestrove/tmp", linked));
    const QString viaLink = linked + "/kestrove-inbox/" + QFileInfo(drop).fileName() + "/received.png";
    EXPECT_TRUE(isTemporaryDrop(viaLink, home() + "/kestrove/tmp"));
    EXPECT_TRUE(isTemporaryDrop(drop + "/received.png", linked));
    // A link elsewhere that points into the inbox is resolved as well.
    ASSERT_TRUE(QFile::link(drop + "/received.png", home() + "/pointer.png"));
    EXPECT_TRUE(isTemporaryDrop(home() + "/pointer.png", home() + "/kestrove/tmp"));

    // A sibling whose name merely begins with the inbox's is no drop.
    const QString sibling = home() + "/kestrove/tmp/kestrove-inbox-old";
    ASSERT_TRUE(QDir().mkpath(sibling));
    ASSERT_TRUE(writeFile(sibling + "/file.png", "x"));
    EXPECT_FALSE(isTemporaryDrop(sibling + "/file.png", home() + "/kestrove/tmp"));
    EXPECT_FALSE(isTemporaryDrop(home() + "/elsewhere.png", home() + "/kestrove/tmp"));
}
