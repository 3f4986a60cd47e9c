/*
 * Tests the rearranging of PDF pages, first in the plain list functions and then in the view that
 * uses such a list. A `PageEdit` holds an id, the page's index in the source file and its turn in
 * degrees. The id travels with the page, so a choice or a drag still finds it after the order has
 * changed. The view tests click cells and buttons or send drop events, compare the list by source
 * page number, and finally run the job that saving hands over.
 */
#include "EditorFixture.h"

#include "editors/PageGrid.h"
#include "editors/PagesView.h"

#include <QMimeData>
#include <QPdfDocument>
#include <QPushButton>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

// Each call makes new ids, so two calls give lists that are not equal. Tests that compare lists
// must start from copies of one.
QList<PageEdit> fivePages()
{
    QList<PageEdit> pages;
    for (int i = 0; i < 5; ++i) pages.append(PageEdit{QUuid::createUuid(), i, 0});
    return pages;
}

// The source page numbers (from 1) of a list.
QList<int> order(const QList<PageEdit>& pages)
{
    QList<int> numbers;
    for (const PageEdit& page : pages) numbers << page.page + 1;
    return numbers;
}

// Works only on a list still in its source order, because it takes page n from place n - 1.
QSet<QUuid> ids(const QList<PageEdit>& pages, const QList<int>& numbers)
{
    QSet<QUuid> chosen;
    for (int n : numbers) chosen.insert(pages[n - 1].id);
    return chosen;
}

TEST(MovePages, RunsMoveAsABlockAndStopAtTheEdges)
{
    const QList<PageEdit> pages = fivePages();
    struct Case {
        QList<int> chosen;
        int step;
        QList<int> expected;
    } cases[] = {
        {{2, 3}, -1, {2, 3, 1, 4, 5}}, {{1, 3}, -1, {1, 3, 2, 4, 5}}, {{1, 2}, -1, {1, 2, 3, 4, 5}},
        {{5}, +1, {1, 2, 3, 4, 5}},    {{3, 4}, +1, {1, 2, 5, 3, 4}}, {{1, 2, 3, 4, 5}, +1, {1, 2, 3, 4, 5}},
        {{}, -1, {1, 2, 3, 4, 5}},
    };
    // With 1 and 3 chosen and a step of -1, page 1 is already at the edge and stays, while 3
    // passes 2: 1, 3, 2, 4, 5. With 3 and 4 chosen and +1, the pair moves as one and 5 slips in
    // front of it: 1, 2, 5, 3, 4.
    for (const Case& c : cases)
        EXPECT_EQ(order(movePages(pages, ids(pages, c.chosen), c.step)), c.expected)
            << c.chosen.size() << " " << c.step;
    // Pressed again, a run that reached the edge stays.
    const QSet<QUuid> run = ids(pages, {2, 3});
    // The first step brings 2 and 3 to the front. In the second, 2 can't move, and 3 must not
    // overtake it.
    EXPECT_EQ(order(movePages(movePages(pages, run, -1), run, -1)), QList<int>({2, 3, 1, 4, 5}));
    EXPECT_TRUE(movePages({}, run, 1).isEmpty());
}

TEST(DropPage, MovesTheDraggedPageToTheCellDroppedOn)
{
    const QList<PageEdit> pages = fivePages();
    // A drag carries the page's id as text without braces.
    const QString first = pages[0].id.toString(QUuid::WithoutBraces);
    const QString last = pages[4].id.toString(QUuid::WithoutBraces);
    // The page is taken out first and then put in at the target: page 1 dropped on index 3 gives
    // 2, 3, 4, 1, 5. A target past the end, such as 9, means the last place. A drop on its own
    // cell, an unknown id or no text at all is not taken.
    struct Case {
        QStringList texts;
        int target;
        bool taken;
        QList<int> expected;
    } cases[] = {
        {{first}, 3, true, {2, 3, 4, 1, 5}},
        {{last}, 0, true, {5, 1, 2, 3, 4}},
        {{first}, 9, true, {2, 3, 4, 5, 1}},
        {{first}, 0, false, {1, 2, 3, 4, 5}},
        {{"not a page"}, 2, false, {1, 2, 3, 4, 5}},
        {{QUuid::createUuid().toString(QUuid::WithoutBraces)}, 2, false, {1, 2, 3, 4, 5}},
        {{}, 2, false, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        // `dropPage` changes the list it is given, so each case works on a copy.
        QList<PageEdit> list = pages;
        EXPECT_EQ(dropPage(list, c.texts, c.target), c.taken) << c.target;
        EXPECT_EQ(order(list), c.expected) << c.target;
    }
    QList<PageEdit> none;
    EXPECT_FALSE(dropPage(none, {first}, 0));
}

TEST(PageEditsEqual, ComparesEveryPlace)
{
    const QList<PageEdit> pages = fivePages();
    QList<PageEdit> turned = pages;
    turned[2].turn = 360; // upright again, but not the same list
    // The same source page under another id counts as a different entry.
    QList<PageEdit> fresh = pages;
    fresh[0].id = QUuid::createUuid();
    EXPECT_TRUE(pageEditsEqual(pages, pages));
    EXPECT_FALSE(pageEditsEqual(pages, turned));
    EXPECT_FALSE(pageEditsEqual(pages, fresh));
    EXPECT_FALSE(pageEditsEqual(pages, pages.mid(1)));
}

class PagesViewTest : public EditorTest {
protected:
    PagesView* open(const QString& path)
    {
        return show(new PagesView(path, std::shared_ptr<QPdfDocument>(openPDF(path)), hooks()));
    }
    static void click(PagesView* view, int index)
    {
        PageThumb* cell = view->grid()->cellAt(index);
        ASSERT_NE(cell, nullptr) << index;
        // A click adds the cell to the choice, and a second click on it takes it out again; other
        // cells keep their state.
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, {cell->width() / 2, 40});
    }
    // Drops text on the cell at `index` as a drag from another cell would.
    static void dropOn(PagesView* view, int index, const QString& text)
    {
        PageThumb* cell = view->grid()->cellAt(index);
        ASSERT_NE(cell, nullptr);
        QMimeData mime;
        mime.setText(text);
        const QPointF at(cell->width() / 2.0, 40);
        // In a real drag Qt delivers the drop only to a widget that accepted the enter event, so
        // that is checked before the drop is sent.
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(cell, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(cell, &drop);
    }
    static QString idOf(PagesView* view, int index) { return view->pages()[index].id.toString(QUuid::WithoutBraces); }
    // Reads the numbers printed on the cells, which count places, whereas `order` gives source
    // pages.
    static QList<int> numbers(PagesView* view)
    {
        QList<int> shown;
        for (int i = 0; i < view->pages().size(); ++i) shown << view->grid()->cellAt(i)->number();
        return shown;
    }
};

TEST_F(PagesViewTest, ToolbarFollowsTheChoiceAndSaveFollowsTheChanges)
{
    PagesView* view = open(pdf("five.pdf", 5));
    QPushButton* save = view->buttons()->saveButton();
    EXPECT_FALSE(view->earlierButton()->isEnabled());
    EXPECT_FALSE(save->isEnabled());

    click(view, 2);
    EXPECT_TRUE(view->earlierButton()->isEnabled());
    QTest::mouseClick(view->laterButton(), Qt::LeftButton);
    // Page 3 has moved to the fourth place and is still chosen, so the earlier button can bring
    // the same page back.
    EXPECT_EQ(order(view->pages()), QList<int>({1, 2, 4, 3, 5}));
    EXPECT_TRUE(save->isEnabled());
    QTest::mouseClick(view->earlierButton(), Qt::LeftButton);
    EXPECT_EQ(order(view->pages()), QList<int>({1, 2, 3, 4, 5}));
    EXPECT_FALSE(save->isEnabled()); // back as it was
    // Return must not get round the disabled save button.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(log.works.isEmpty());

    // Four quarter turns look upright but still count as a change.
    for (int i = 0; i < 4; ++i) QTest::mouseClick(view->turnButton(), Qt::LeftButton);
    EXPECT_EQ(view->pages()[2].turn, 360);
    EXPECT_TRUE(save->isEnabled());

    // Index 2 is still chosen from before, so these four clicks complete the five.
    for (int index : {0, 1, 3, 4}) click(view, index);
    EXPECT_FALSE(view->deleteButton()->isEnabled()); // every page chosen
    EXPECT_TRUE(view->earlierButton()->isEnabled());
    EXPECT_TRUE(view->turnButton()->isEnabled());
    // Called directly, past the disabled button: the method itself must also refuse to delete the
    // whole document.
    view->deleteChosen();
    EXPECT_EQ(view->pages().size(), 5);
    // Taking pages 1 and 5 out of the choice leaves 2, 3 and 4 to be deleted.
    click(view, 0);
    click(view, 4);
    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(order(view->pages()), QList<int>({1, 5}));
    EXPECT_TRUE(view->chosen().isEmpty());
    EXPECT_FALSE(view->earlierButton()->isEnabled());
    EXPECT_FALSE(view->deleteButton()->isEnabled());
    EXPECT_EQ(numbers(view), QList<int>({1, 2})); // numbered from 1 again
}

TEST_F(PagesViewTest, DraggedTurnedAndDeletedPagesAreSavedAsShown)
{
    const QString original = pdf("five.pdf", 5);
    PagesView* view = open(original);
    // Page 1 is dropped on the fourth cell.
    dropOn(view, 3, idOf(view, 0));
    EXPECT_EQ(order(view->pages()), QList<int>({2, 3, 4, 1, 5}));
    dropOn(view, 2, QStringLiteral("some other text")); // changes nothing
    EXPECT_EQ(order(view->pages()), QList<int>({2, 3, 4, 1, 5}));
    click(view, 3); // page 1, now in fourth place
    QTest::mouseClick(view->turnButton(), Qt::LeftButton);
    EXPECT_TRUE(view->grid()->cellAt(3)->isChecked()); // the choice follows its page
    // Page 1 is taken out of the choice again, so that only page 5 is deleted.
    click(view, 3);
    click(view, 4);
    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(order(view->pages()), QList<int>({2, 3, 4, 1}));

    QTest::mouseClick(view->buttons()->saveButton(), Qt::LeftButton);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    const JobResult result = runWork();
    ASSERT_EQ(result.outputs, QStringList{file("five organized.pdf")}) << str(result.failures.join(", "));
    // Each page of the test file has its own number as text, so the texts show the saved order.
    EXPECT_EQ(pageTexts(result.outputs[0]), QStringList({"2", "3", "4", "1"}));
    QPdfDocument saved;
    ASSERT_EQ(saved.load(result.outputs[0]), QPdfDocument::Error::None);
    const QSizeF upright = saved.pagePointSize(0), turned = saved.pagePointSize(3);
    EXPECT_LT(upright.width(), upright.height());
    EXPECT_GT(turned.width(), turned.height()); // a quarter turn lays the A4 page on its side
    // The result goes to a new file, and the source keeps its five pages.
    EXPECT_EQ(pageTexts(original), QStringList({"1", "2", "3", "4", "5"}));
}

TEST_F(PagesViewTest, ThumbnailsArriveAndCancelHandsNothingOver)
{
    // Thumbnails arrive some time after the view is shown, so the test waits for the last cell's.
    // A timeout is reported by the check that follows.
    PagesView* view = open(pdf("five.pdf", 5));
    (void)QTest::qWaitFor([&] { return !view->grid()->cellAt(4)->thumbnail().isNull(); }, 10000);
    ASSERT_FALSE(view->grid()->cellAt(4)->thumbnail().isNull());
    // Escape closes the view once and hands over no job.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(log.works.isEmpty());
    EXPECT_EQ(log.closes, 1);
}

} // namespace
