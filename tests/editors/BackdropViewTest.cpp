/*
 * Drives the backdrop editor with simulated clicks and keys and checks its preview and the files
 * its job writes. EditorFixture.h supplies the hooks the view reports to, a log of those calls and
 * runWork. Saving hands over a job and closes; the test runs that job afterwards, even with the
 * window gone, so the job must carry its own copy of the choices.
 */
#include "EditorFixture.h"

#include "editors/BackdropView.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

class BackdropViewTest : public EditorTest {
protected:
    // The preview is drawn from this 900 by 600 picture, so the urls need to name real files only
    // when the job is run.
    BackdropView* open(QStringList urls)
    {
        QImage small(900, 600, QImage::Format_RGB32);
        small.fill(QColor(40, 60, 200));
        return show(new BackdropView(std::move(urls), small, hooks()));
    }
    static QList<bool> rings(BackdropView* view)
    {
        QList<bool> on;
        for (Swatch* chip : view->swatches()) on << chip->isOn();
        return on;
    }
};

TEST_F(BackdropViewTest, PresetsMarginAndShadowChangeThePreview)
{
    BackdropView* view = open({file("a.png")});
    // The margin is a share of the longer side: 0.08 of 900 is 72, added at both ends of each
    // dimension.
    EXPECT_EQ(view->previewPicture().size(), QSize(1044, 744)); // 72 pixels of border
    // The shown copy is 360 high: 1044 * 360 / 744 is about 505.
    EXPECT_EQ(view->preview()->pixmap().size(), QSize(505, 360));
    EXPECT_EQ(rings(view), QList<bool>({true, false, false, false, false, false, false}));

    QTest::mouseClick(view->swatches()[5], Qt::LeftButton);
    EXPECT_EQ(rings(view), QList<bool>({false, false, false, false, false, true, false}));
    EXPECT_EQ(view->previewPicture().pixelColor(2, 2), QColor(Qt::white));

    view->marginSlider()->setFocus();
    QTest::keyClick(view->marginSlider(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(view->backdrop().margin, 0.25);
    // 0.25 of 900 is 225, giving 900 + 450 by 600 + 450.
    EXPECT_EQ(view->previewPicture().size(), QSize(1350, 1050));
    QTest::keyClick(view->marginSlider(), Qt::Key_Home);
    EXPECT_DOUBLE_EQ(view->backdrop().margin, 0.02); // a border always shows
    EXPECT_EQ(rings(view)[5], true);

    const QImage withShadow = view->previewPicture();
    // A check box reacts over its indicator and text, so the click goes near the left edge; the
    // middle of a wide widget may be empty.
    QTest::mouseClick(view->shadowToggle(), Qt::LeftButton, Qt::NoModifier, {8, view->shadowToggle()->height() / 2});
    EXPECT_FALSE(view->backdrop().shadow);
    EXPECT_NE(view->previewPicture(), withShadow);
    QTest::mouseClick(view->shadowToggle(), Qt::LeftButton, Qt::NoModifier, {8, view->shadowToggle()->height() / 2});
    EXPECT_EQ(view->previewPicture(), withShadow);
}

TEST_F(BackdropViewTest, SaveSetsEveryPictureOnTheChosenBackdropAndReportsTheOneThatFailed)
{
    const QStringList urls{picture("a.jpg", {300, 200}, Qt::red), file("broken.jpg"),
                           picture("c.png", {100, 100}, Qt::blue)};
    QFile broken(urls[1]);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    BackdropView* view = open(urls);
    QTest::mouseClick(view->swatches()[6], Qt::LeftButton); // flat #1B1B20
    QTest::keyClick(view->swatches()[6], Qt::Key_Return);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    // Changing the editor after Save changes nothing in the job.
    QTest::mouseClick(view->swatches()[5], Qt::LeftButton);
    window.reset();

    const JobResult result = runWork();
    // The broken file in the middle costs one failure, and the pictures around it are still
    // written.
    EXPECT_EQ(result.failures, QStringList({"This file can't be read"}));
    ASSERT_EQ(result.outputs.size(), 2);
    EXPECT_EQ(QFileInfo(result.outputs[0]).fileName(), QStringLiteral("a background.jpg"));
    EXPECT_EQ(QFileInfo(result.outputs[1]).fileName(), QStringLiteral("c background.png"));
    const QImage saved(result.outputs[0]);
    EXPECT_EQ(saved.size(), QSize(300 + 2 * 24, 200 + 2 * 24));
    // #1B1B20 has a lightness of about 29 and white 255, so this tells the saved choice from the
    // later click on swatch 5. JPEG loss rules out an exact match.
    EXPECT_LT(saved.pixelColor(1, 1).lightness(), 40);
    // The unreadable file's size is left out.
    EXPECT_EQ(result.before, QFileInfo(urls[0]).size() + QFileInfo(urls[2]).size());
}

} // namespace

namespace {

TEST_F(BackdropViewTest, TheKeyboardAloneChoosesAPresetAndSaves)
{
    BackdropView* view = open({file("a.png")});
    view->swatches()[0]->setFocus();
    QTest::keyClick(view->swatches()[0], Qt::Key_Tab);
    ASSERT_TRUE(view->swatches()[1]->hasFocus());
    QTest::keyClick(view->swatches()[1], Qt::Key_Space);
    EXPECT_EQ(view->backdrop().colours, backdropPresets()[1]);
    // Return saves even while a swatch has the focus; Space is what picks the swatch.
    QTest::keyClick(view->swatches()[1], Qt::Key_Return);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
}

} // namespace
