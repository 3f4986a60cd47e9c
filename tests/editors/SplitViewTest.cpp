/*
 * Checks the sheet that saves chosen pages of a PDF or splits it into one file per page. Clicks on
 * the cells of the page grid build up a set of page indexes, which sets the text and state of the
 * save button; saving records work in log, and runWork() then writes the files, whose page texts
 * are read back. The grid keeps cells only near the visible part, so a cell has to be looked up
 * again after scrolling. Indexes count from 0, while page texts and file names count from 1.
 */
#include "EditorFixture.h"

#include "editors/PageGrid.h"
#include "editors/SplitView.h"
#include "tools/Pdfs.h"

#include <QPdfDocument>
#include <QPushButton>
#include <QScrollBar>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

class SplitViewTest : public EditorTest {
protected:
    // The document goes in as a shared pointer, so it lives as long as something still holds it.
    SplitView* open(const QString& path)
    {
        return show(new SplitView(path, std::shared_ptr<QPdfDocument>(openPDF(path)), hooks()));
    }
    // Clicks a cell that is currently built; one far outside the view gives null and fails here.
    // The assertion leaves only this helper, and the calling test goes on.
    static void click(SplitView* view, int index)
    {
        PageThumb* cell = view->grid()->cellAt(index);
        ASSERT_NE(cell, nullptr) << index;
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, {cell->width() / 2, 40});
    }
};

TEST_F(SplitViewTest, ClickedPagesAreSavedInDocumentOrder)
{
    const QString original = pdf("book.pdf", 12);
    SplitView* view = open(original);
    QPushButton* save = view->buttons()->saveButton();
    EXPECT_EQ(save->text(), QStringLiteral("Save pages"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(view->everyPageButton()->isEnabled());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(log.works.isEmpty());

    // Clicked out of order on purpose: indexes 4, 1, 8 and 6 are pages 5, 2, 9 and 7. With 7 taken
    // back, the saved file must read 2, 5, 9 and not 5, 2, 9.
    for (int index : {4, 1, 8, 6}) click(view, index);
    click(view, 6); // clicked again: no longer chosen
    EXPECT_EQ(view->chosen(), QSet<int>({1, 4, 8}));
    EXPECT_EQ(save->text(), QStringLiteral("Save 3 pages"));
    EXPECT_TRUE(view->grid()->cellAt(4)->isChecked());
    EXPECT_FALSE(view->grid()->cellAt(6)->isChecked());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    const JobResult result = runWork();
    ASSERT_EQ(result.outputs, QStringList{file("book pages.pdf")}) << str(result.failures.join(", "));
    EXPECT_EQ(pageTexts(result.outputs[0]), QStringList({"2", "5", "9"}));
}

TEST_F(SplitViewTest, OneFilePerPageIgnoresTheChoiceAndNeverOverwrites)
{
    const QString original = pdf("book.pdf", 12);
    // The second round finds the first round's "book split" on disk and must go to "book split 2".
    for (int round = 0; round < 2; ++round) {
        log = {};
        SplitView* view = open(original);
        // One page is chosen, yet twelve files are expected below.
        click(view, 0);
        QTest::mouseClick(view->everyPageButton(), Qt::LeftButton);
        EXPECT_EQ(log.order, QStringList({"done", "close"}));
        const JobResult result = runWork();
        const QString folder = file(round == 0 ? "book split" : "book split 2");
        ASSERT_EQ(result.outputs, QStringList{folder}) << str(result.failures.join(", "));
        const QStringList names = QDir(folder).entryList(QDir::Files);
        EXPECT_EQ(names.size(), 12);
        for (int page = 1; page <= 12; ++page) {
            const QString one = QDir(folder).filePath(QStringLiteral("Page %1.pdf").arg(page));
            EXPECT_EQ(pageTexts(one), QStringList{QString::number(page)}) << page;
        }
    }
}

TEST_F(SplitViewTest, ALongDocumentBuildsOnlyTheCellsNearTheViewAndDrawsTheirThumbnails)
{
    SplitView* view = open(pdf("long.pdf", 120));
    PageGrid* grid = view->grid();
    const int built = int(grid->builtCells().size());
    EXPECT_GT(built, 0);
    // Half the page count is a loose bound: the number built depends on the view's size, but must
    // stay well below 120.
    EXPECT_LT(built, 60);
    EXPECT_EQ(grid->cellAt(119), nullptr);
    // Good only until the grid scrolls away from the top, which lets this cell go. The later
    // checks ask cellAt() again for that reason.
    PageThumb* first = grid->cellAt(0);
    (void)QTest::qWaitFor([&] { return !first->thumbnail().isNull(); }, 10000);
    ASSERT_FALSE(first->thumbnail().isNull());
    EXPECT_LE(first->thumbnail().width(), PageGrid::kThumbnailPixels.width());
    EXPECT_LE(first->thumbnail().height(), PageGrid::kThumbnailPixels.height());
    // The page's big number is drawn: the thumbnail is not blank.
    bool dark = false;
    // Both loops stop at the first dark pixel, since one is enough.
    for (int y = 0; y < first->thumbnail().height() && !dark; ++y)
        for (int x = 0; x < first->thumbnail().width() && !dark; ++x)
            dark = qGray(first->thumbnail().pixel(x, y)) < 100;
    EXPECT_TRUE(dark);

    // The cells are checked straight after this call, without waiting, so the grid has to build
    // and drop them while the scroll bar's value changes.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    ASSERT_NE(grid->cellAt(119), nullptr);
    EXPECT_EQ(grid->cellAt(0), nullptr); // let go with its thumbnail
    EXPECT_EQ(grid->cellAt(119)->number(), 120);
    (void)QTest::qWaitFor([&] { return !grid->cellAt(119)->thumbnail().isNull(); }, 10000);
    ASSERT_FALSE(grid->cellAt(119)->thumbnail().isNull());
    grid->verticalScrollBar()->setValue(0);
    ASSERT_NE(grid->cellAt(0), nullptr);
    EXPECT_TRUE(grid->cellAt(0)->thumbnail().isNull()); // made again when it comes back
    (void)QTest::qWaitFor([&] { return !grid->cellAt(0)->thumbnail().isNull(); }, 10000);
    ASSERT_FALSE(grid->cellAt(0)->thumbnail().isNull());
}

TEST_F(SplitViewTest, CancelAndEscapeHandNothingOver)
{
    SplitView* view = open(pdf("a.pdf", 2));
    click(view, 0);
    QTest::mouseClick(view->buttons()->cancelButton(), Qt::LeftButton);
    // The hooks count the request to close without destroying the view, so it can still take
    // Escape after Cancel.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(log.works.isEmpty());
    EXPECT_EQ(log.closes, 2);
}

} // namespace
