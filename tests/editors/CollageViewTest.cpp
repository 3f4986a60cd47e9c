/*
 * Checks how the collage editor arranges pictures in its preview and what its save job writes. The
 * previews are solid colours, so a single pixel tells which picture lies there. Tests work the
 * controls by mouse and key and fetch previewPicture again after a change. Saving logs done and
 * close, and the job then runs through runWork on the files the urls name.
 */
#include "EditorFixture.h"

#include "editors/CollageView.h"

#include <QLabel>
#include <QSlider>
#include <QSpinBox>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

class CollageViewTest : public EditorTest {
protected:
    // Takes one colour per url, in the same order. The preview uses these squares, while the job
    // reads the urls.
    CollageView* open(QStringList urls, QList<QColor> colours)
    {
        QList<QImage> small;
        for (const QColor& colour : colours) {
            QImage image(300, 300, QImage::Format_RGB32);
            image.fill(colour);
            small << image;
        }
        return show(new CollageView(std::move(urls), small, hooks()));
    }
};

TEST_F(CollageViewTest, ColumnsShapeGapAndBackgroundShapeThePreview)
{
    CollageView* view = open({file("a"), file("b")}, {Qt::red, Qt::blue});
    EXPECT_EQ(view->acrossStepper()->minimum(), 1);
    // Two pictures allow at most two columns.
    EXPECT_EQ(view->acrossStepper()->maximum(), 2);
    EXPECT_EQ(view->acrossLabel()->text(), QStringLiteral("Across: 2"));
    QImage drawn = view->previewPicture();
    ASSERT_EQ(drawn.size(), QSize(900, 900));
    // The canvas is 900 wide, so 200 and 700 fall in different halves, clear of the gap between
    // them.
    EXPECT_EQ(drawn.pixelColor(200, 450), QColor(Qt::red)); // side by side
    EXPECT_EQ(drawn.pixelColor(700, 450), QColor(Qt::blue));

    view->acrossStepper()->setFocus();
    QTest::keyClick(view->acrossStepper(), Qt::Key_Down);
    EXPECT_EQ(view->acrossLabel()->text(), QStringLiteral("Across: 1"));
    drawn = view->previewPicture();
    EXPECT_EQ(drawn.pixelColor(450, 200), QColor(Qt::red)); // stacked
    EXPECT_EQ(drawn.pixelColor(450, 700), QColor(Qt::blue));

    QTest::mouseClick(view->shapePicker()->segment(2), Qt::LeftButton);
    // 16:9 gives 900 * 9 / 16 = 506.25, cut to 506. The shown copy is 512 wide, and its height may
    // be one off from rounding.
    EXPECT_EQ(view->previewPicture().size(), QSize(900, 506));
    EXPECT_EQ(view->preview()->pixmap().width(), 512);
    EXPECT_NEAR(view->preview()->pixmap().height(), 288, 1);

    QTest::mouseClick(view->swatches()[1], Qt::LeftButton);
    EXPECT_EQ(view->collage().background, QStringLiteral("#1B1B20"));
    // Pixel 2, 2 lies in the gap along the edge, so it shows the background until the gap is 0.
    EXPECT_EQ(view->previewPicture().pixelColor(2, 2), QColor(0x1B, 0x1B, 0x20));
    view->gapSlider()->setFocus();
    QTest::keyClick(view->gapSlider(), Qt::Key_Home);
    EXPECT_EQ(view->collage().gap, 0);
    EXPECT_EQ(view->previewPicture().pixelColor(2, 2), QColor(Qt::red)); // edge to edge
}

TEST_F(CollageViewTest, NoMoreThanFiveAcross)
{
    QStringList urls;
    QList<QColor> colours;
    for (int i = 0; i < 8; ++i) {
        urls << file(QString::number(i));
        colours << QColor(i * 30, 0, 0);
    }
    CollageView* view = open(urls, colours);
    // Eight pictures would allow eight columns without the cap.
    EXPECT_EQ(view->acrossStepper()->maximum(), 5);
}

TEST_F(CollageViewTest, SaveMakesOneCollageNamedAfterTheFirstPicture)
{
    const QStringList urls{picture("first.jpg", {400, 300}, Qt::red), picture("second.png", {300, 400}, Qt::blue)};
    CollageView* view = open(urls, {Qt::red, Qt::blue});
    QTest::mouseClick(view->shapePicker()->segment(3), Qt::LeftButton); // 4:5
    QTest::keyClick(view->shapePicker()->segment(3), Qt::Key_Return);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    window.reset();
    const JobResult result = runWork();
    ASSERT_EQ(result.outputs.size(), 1) << str(result.failures.join("; "));
    EXPECT_EQ(QFileInfo(result.outputs.first()).fileName(), QStringLiteral("first collage.jpg"));
    // 4:5 makes 3000 * 5 / 4 = 3750, although the sources are just 400 and 300 wide.
    EXPECT_EQ(QImage(result.outputs.first()).size(), QSize(3000, 3750));
    // The sources' sizes are not counted here, unlike in the backdrop job.
    EXPECT_EQ(result.before, 0);
}

TEST_F(CollageViewTest, ACollageThatCantBeMadeIsItsOneFailure)
{
    CollageView* view = open({picture("a.jpg", {40, 30}), file("gone.jpg")}, {Qt::red, Qt::blue});
    QTest::mouseClick(view->buttons()->saveButton(), Qt::LeftButton);
    const JobResult result = runWork();
    EXPECT_TRUE(result.outputs.isEmpty());
    EXPECT_EQ(result.failures, QStringList({"This file can't be read"}));
    // The readable first picture leads to no partial collage, so the source stays alone in the
    // folder.
    EXPECT_EQ(files(), QStringList({"a.jpg"}));
}

} // namespace
