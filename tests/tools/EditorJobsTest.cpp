/*
 * Runs the backdrop and annotate jobs on small pictures written for each test and checks the
 * JobResult that comes back. The fixture switches the interface to English first, because output
 * names and failure messages are compared word for word, and puts the earlier language back
 * afterwards.
 */
#include "tools/EditorJobs.h"

#include "PictureFixtures.h"
#include "support/English.h"
#include "support/ToolsFixture.h"

#include <QImage>

using namespace kestrove;

namespace {

class EditorJobsTest : public test::ToolsTest {
protected:
    void SetUp() override
    {
        test::ToolsTest::SetUp();
        english_.before = turkishUI();
        setTurkishUI(false);
    }
    void TearDown() override { setTurkishUI(english_.before); }

    // The half-transparent fill gives the file an alpha channel, which is what decides the output
    // format in the backdrop test.
    QString picture(const QString& name, bool seeThrough = false)
    {
        QImage image(60, 40, seeThrough ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(seeThrough ? QColor(0, 0, 255, 100) : QColor(Qt::white));
        const QString path = files + u'/' + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }

    struct {
        bool before = false;
    } english_;
};

TEST_F(EditorJobsTest, ResultsKeepTheFormatTheOriginalCallsForAndTheSuffix)
{
    fixtures::PictureWorld vips; // starts the image library for the TIFF, which Qt can't write
    const QString scan = files + QStringLiteral("/scan.tiff");
    fixtures::texture(60, 40).tiffsave(fixtures::name(scan).c_str());
    const QStringList inputs{picture("clear.png", true), scan, picture("photo.jpg")};
    const JobResult result = backdropJob(ctx, inputs, Backdrop{{"#FFFFFF"}, 0.1, 0, false});
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join("; ").toStdString();
    QStringList names;
    for (const QString& output : result.outputs) names << QFileInfo(output).fileName();
    // The see-through picture comes out as a PNG, while the opaque TIFF and JPEG both come out as
    // JPEGs.
    EXPECT_EQ(names, QStringList({"clear background.png", "scan background.jpg", "photo background.jpg"}));
    // The 0.1 margin is taken from the longer side and added on each edge: 0.1 × 60 = 6, so 60 +
    // 12 = 72 and 40 + 12 = 52.
    EXPECT_EQ(QImage(result.outputs[1]).size(), QSize(72, 52));
}

TEST_F(EditorJobsTest, NoMarksStillMakeACopyAndAFailedFileLeavesTheOthers)
{
    const QStringList inputs{picture("a.png"), userFile("b.png", "not a picture"), picture("c.png")};
    const JobResult result = annotateJob(ctx, inputs, {});
    ASSERT_EQ(result.outputs.size(), 2);
    EXPECT_EQ(QFileInfo(result.outputs[0]).fileName(), QStringLiteral("a annotated.png"));
    EXPECT_EQ(result.failures, QStringList({"This file can't be read"}));
    // The unreadable b.png counts in neither total.
    EXPECT_EQ(result.before, QFileInfo(inputs[0]).size() + QFileInfo(inputs[2]).size());
    EXPECT_EQ(result.after, QFileInfo(result.outputs[0]).size() + QFileInfo(result.outputs[1]).size());
    EXPECT_EQ(annotateJob(ctx, {}, {}), JobResult{});
}

} // namespace
