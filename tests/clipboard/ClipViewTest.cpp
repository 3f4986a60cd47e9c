/*
 * Tests the history's window by sending real key and mouse events to the view and then looking at
 * the store, the fake clipboard and the signals. Each test fills the store first and builds the
 * view on top of it, so rows run from the newest copy to the oldest. The panel that holds the view
 * is tested with a fake watch for mouse presses, which stands for clicks anywhere on the screen.
 * Further tests cover thumbnails of huge pictures, where the panel is placed, and the wording of
 * relative dates.
 */
#include "clipboard/ClipView.h"

#include "ClipFixtures.h"
#include "clipboard/ClipPanel.h"
#include "clipboard/ClipWidgets.h"
#include "clipboard/RelativeDate.h"
#include "clipboard/Thumbnails.h"
#include "platform/x11/PressWatch.h"
#include "support/English.h"
#include "support/WindowShots.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrove;
using kestrove::testing::StoreFixture;

namespace {

// Replaces the watch for presses on the whole screen. A test reports a press with press() and
// reads from the two fields whether the panel has the watch running and how often it was started.
class FakePresses final : public platform::PressWatch {
public:
    void start() override
    {
        ++starts;
        running = true;
    }
    void stop() override { running = false; }
    void press(QPoint at) { Q_EMIT pressed(at); }
    int starts = 0;
    bool running = false;
};

} // namespace

class ClipViewing : public kestrove::testing::EnglishInterface {
protected:
    // Copies the texts one second apart, so the last one becomes row 0. f.make() has to come
    // first, because the store is used here without a check.
    void fill(const QStringList& texts)
    {
        for (const QString& text : texts) {
            f.now += 1;
            f.board.copyText(text);
            f.store->checkPasteboard();
        }
    }
    StoreFixture f;
    Thumbnails thumbnails{80};
};

TEST_F(ClipViewing, TypingSearchesAndArrowsMoveTheHighlight)
{
    f.make();
    fill({"apple pie", "banana", "apple juice", "cherry"});
    ClipView view(*f.store, thumbnails);
    view.show();
    EXPECT_EQ(view.visibleClips().size(), 4);
    // Keys go to the search field, as it has the focus in use. Rows are cherry, apple juice,
    // banana, apple pie, so two steps down lead to index 2.
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selected(), 2);
    // Typing goes back to the first row.
    QTest::keyClicks(view.searchField(), QStringLiteral("APPLE"));
    EXPECT_EQ(view.selected(), 0);
    ASSERT_EQ(view.visibleClips().size(), 2);
    EXPECT_EQ(view.visibleClips()[0].text, QStringLiteral("apple juice"));
    // More steps than rows: the highlight stops at the last match, index 1, and doesn't wrap
    // round. The same holds upwards at 0.
    for (int i = 0; i < 5; ++i) QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selected(), 1);
    for (int i = 0; i < 5; ++i) QTest::keyClick(view.searchField(), Qt::Key_Up);
    EXPECT_EQ(view.selected(), 0);
    // The field did not take the arrows as caret moves.
    EXPECT_EQ(view.searchField()->text(), QStringLiteral("APPLE"));

    // Adds to what is already typed, so the search is "APPLEzzz". With no rows left, the arrow
    // must leave the highlight at 0 and not move it to a row that doesn't exist.
    QTest::keyClicks(view.searchField(), QStringLiteral("zzz"));
    EXPECT_TRUE(view.list()->isHidden());
    EXPECT_EQ(view.emptyText()->text(), QStringLiteral("Nothing matches."));
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selected(), 0);
}

TEST_F(ClipViewing, TheHighlightedRowIsScrolledIntoView)
{
    f.make();
    QStringList texts;
    for (int i = 0; i < 30; ++i) texts << QStringLiteral("clip %1").arg(i);
    fill(texts);
    ClipView view(*f.store, thumbnails);
    view.show();
    const QRect viewport = view.list()->viewport()->rect();
    for (int i = 0; i < 20; ++i) QTest::keyClick(view.searchField(), Qt::Key_Down);
    // rowRect() is in the coordinates of the viewport, so a row scrolled away lies outside that
    // rectangle. Row 0 being outside shows that the list really scrolled and isn't just tall
    // enough for 21 rows.
    EXPECT_TRUE(viewport.contains(view.list()->rowRect(20))) << "the row went out of sight";
    EXPECT_FALSE(viewport.contains(view.list()->rowRect(0)));
    // Typing goes back to the first row, and so does the list.
    QTest::keyClicks(view.searchField(), QStringLiteral("clip"));
    EXPECT_TRUE(viewport.contains(view.list()->rowRect(0)));
}

TEST_F(ClipViewing, ReturnCopiesTheHighlightedClip)
{
    f.make();
    fill({"one", "two", "three"});
    ClipView view(*f.store, thumbnails);
    view.show();
    QSignalSpy copied(&view, &ClipView::copied);
    // Rows are three, two, one, so one step down selects "two". Copying it also moves it to the
    // top of the store.
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_EQ(copied.size(), 1);
    EXPECT_EQ(f.board.content()->text(), QStringLiteral("two"));
    EXPECT_EQ(f.store->clips()[0].text, QStringLiteral("two"));

    QSignalSpy closing(&view, &ClipView::closeRequested);
    QTest::keyClick(view.searchField(), Qt::Key_Escape);
    EXPECT_EQ(closing.size(), 1);
}

TEST_F(ClipViewing, DeletingTheHighlightedLastRowLeavesReturnDoingNothing)
{
    f.make();
    fill({"one", "two"});
    ClipView view(*f.store, thumbnails);
    view.show();
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    // Row 1 is both the last row and the highlighted one. Its cross is clicked at the spot the
    // list itself reports, so the test doesn't depend on the layout.
    const QRect cross = view.list()->deleteRect(1);
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, cross.center());
    ASSERT_EQ(f.store->clips().size(), 1);
    QSignalSpy copied(&view, &ClipView::copied);
    const int writes = f.board.ownWrites;
    // The highlight may now point past the end, as only row 0 is left. Return has to check for
    // that: no signal and no write to the clipboard. One step up brings the highlight back to a
    // row that exists.
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_EQ(copied.size(), 0);
    EXPECT_EQ(f.board.ownWrites, writes);
    QTest::keyClick(view.searchField(), Qt::Key_Up);
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_EQ(copied.size(), 1);
}

TEST_F(ClipViewing, ClickingARowCopiesItButItsStarDoesNot)
{
    f.make();
    fill({"one", "two"});
    ClipView view(*f.store, thumbnails);
    view.show();
    QSignalSpy copied(&view, &ClipView::copied);
    // The star lies inside the row, so a click on it has to be handled before it can count as a
    // click on the row, or every star would also copy. Mouse events go to the viewport, which is
    // the part of a scrolling list that receives them.
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, view.list()->starRect(1).center());
    EXPECT_EQ(copied.size(), 0);
    EXPECT_TRUE(f.store->clips()[1].starred);
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, view.list()->rowRect(1).center());
    EXPECT_EQ(copied.size(), 1);
    EXPECT_EQ(f.board.content()->text(), QStringLiteral("one"));
}

TEST_F(ClipViewing, ChipsNarrowByKind)
{
    f.make();
    fill({"#FF6B52", "https://example.org/x", "words here"});
    ClipView view(*f.store, thumbnails);
    view.show();
    const QList<ChipButton*>& chips = view.chips();
    ASSERT_EQ(chips.size(), 6);
    EXPECT_TRUE(chips[0]->isOn());
    // Moves the highlight off row 0 first, so that the check after the click shows that choosing a
    // chip resets it.
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    QTest::mouseClick(chips[1], Qt::LeftButton);
    EXPECT_EQ(view.selected(), 0);
    ASSERT_EQ(view.visibleClips().size(), 1);
    EXPECT_EQ(view.visibleClips()[0].text, QStringLiteral("words here")); // the colour is no text
    // One chip is on at a time: choosing another turns the first one off, and choosing the first
    // again brings all three clips back.
    EXPECT_TRUE(chips[1]->isOn());
    EXPECT_FALSE(chips[0]->isOn());
    QTest::mouseClick(chips[2], Qt::LeftButton);
    EXPECT_EQ(view.visibleClips().size(), 1);
    QTest::mouseClick(chips[5], Qt::LeftButton);
    EXPECT_TRUE(view.visibleClips().isEmpty());
    EXPECT_EQ(view.emptyText()->text(), QStringLiteral("Nothing matches."));
    QTest::mouseClick(chips[0], Qt::LeftButton);
    EXPECT_EQ(view.visibleClips().size(), 3);
}

TEST_F(ClipViewing, IntroWhileOffAndEmptyThenPausedBanner)
{
    // Starts with the history off and nothing in it, which is when the introduction is shown
    // instead of the list.
    f.make(false);
    ClipView view(*f.store, thumbnails);
    view.show();
    EXPECT_TRUE(view.showsIntro());
    QSignalSpy closing(&view, &ClipView::closeRequested);
    QTest::mouseClick(view.introNotNow(), Qt::LeftButton);
    QTest::keyClick(&view, Qt::Key_Escape);
    // "Not now" and Escape each ask for the view to be closed, and neither turns the history on.
    EXPECT_EQ(closing.size(), 2);
    QTest::mouseClick(view.introTurnOn(), Qt::LeftButton);
    EXPECT_TRUE(f.store->isOn());
    // Off and still empty, so the introduction comes back. Return then does the same as its Turn
    // on button.
    f.store->setOn(false);
    ASSERT_TRUE(view.showsIntro());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(f.store->isOn());
    EXPECT_FALSE(view.showsIntro());
    EXPECT_EQ(view.emptyText()->text(), QStringLiteral("Copy something and it shows up here."));
    EXPECT_FALSE(view.bannerShown());

    fill({"kept"});
    // Now there is a clip. Turning off must keep the list in reach, so a banner says it is paused
    // and the introduction stays away.
    view.toggleHistory();
    EXPECT_FALSE(f.store->isOn());
    EXPECT_FALSE(view.showsIntro());
    EXPECT_TRUE(view.bannerShown());
    // Emitted by hand so the menu brings its texts up to date without being opened on the screen.
    Q_EMIT view.moreMenu()->aboutToShow();
    EXPECT_EQ(view.moreMenu()->actions().first()->text(), QStringLiteral("Turn on"));
    QTest::mouseClick(view.bannerButton(), Qt::LeftButton);
    EXPECT_TRUE(f.store->isOn());
}

// A copy the disk can't take is said in the banner, without the Turn on button, and the
// banner goes once a save works again.
TEST_F(ClipViewing, ADiskThatCantBeWrittenIsSaid)
{
    QFile blocker(f.home.filePath(QStringLiteral("Kestrove")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would go
    blocker.close();
    f.make();
    ClipView view(*f.store, thumbnails);
    view.show();
    EXPECT_FALSE(view.bannerShown());
    fill({"lost"});
    EXPECT_TRUE(f.store->cantSave());
    EXPECT_TRUE(view.bannerShown());
    EXPECT_EQ(view.bannerText()->text(),
              QStringLiteral("New copies can't be saved: the disk is full or can't be written to."));
    // isVisible() is also false inside a hidden window, so this says something only because the
    // view was shown above.
    EXPECT_FALSE(view.bannerButton()->isVisible());
    kestrove::testing::pictureOf(view, QStringLiteral("clipboard-cant-save"));

    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    fill({"kept"});
    // The save runs on another thread, and its result has to be in before the banner is looked at.
    f.store->waitForSaves();
    EXPECT_FALSE(f.store->cantSave());
    EXPECT_FALSE(view.bannerShown());
    EXPECT_EQ(view.visibleClips().size(), 1);
}

namespace {

// The checksum that PNG asks for at the end of each chunk, computed bit by bit without a table. It
// starts from all ones and is inverted at the end.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps a negative char from spreading its sign: 0xff has to change only the low
        // 8 bits, not all 32.
        crc ^= quint8(byte);
        // 0 - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial
        // is applied only in the first case and no branch is needed.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores numbers with the highest byte first: 20000 is 0x4E20 and becomes 00 00 4E 20. The
// length is given because the bytes may be zero.
QByteArray bigEndian(quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// A white PNG of side × side one-bit grey pixels: a few kilobytes that claim hundreds of
// millions of pixels.
QByteArray hugeWhitePng(int side)
{
    // The length counts the data alone, while the checksum covers the type and the data. Readers
    // reject a chunk that mixes these up.
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
    };
    QByteArray rows;
    // Each row starts with a filter byte, 0 for no filter, followed by eight pixels to a byte,
    // rounded up. For a side of 20000 that is 1 + 2500 bytes; set bits are white.
    const QByteArray row = QByteArray(1, '\0') + QByteArray((side + 7) / 8, char(0xff));
    rows.reserve(row.size() * side);
    for (int y = 0; y < side; ++y) rows += row;
    // Width and height, then one bit per pixel, greyscale, and the standard compression, filter
    // and no interlacing. The explicit 5 keeps the zero bytes.
    const QByteArray header =
        bigEndian(quint32(side)) + bigEndian(quint32(side)) + QByteArray("\x01\x00\x00\x00\x00", 5);
    // qCompress() puts four bytes with the length in front of the zlib data. PNG wants the zlib
    // data alone, so they are cut off.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(rows, 9).mid(4)) +
           chunk("IEND", {});
}

} // namespace

// A picture clip too large to decode whole still gets its thumbnail, shrunk as it is read.
TEST(ClipThumbnails, APictureTooLargeToDecodeWholeStillGetsOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(hugeWhitePng(20000));
    file.close();
    // 20000 × 20000 is 400 million pixels, about 1.6 GB at four bytes each. The colour check in
    // the middle shows that the picture was really read and that the result isn't just a blank
    // image of the right size.
    const QImage thumbnail = Thumbnails::make(path, 80);
    EXPECT_EQ(thumbnail.size(), QSize(80, 80));
    EXPECT_EQ(thumbnail.pixelColor(40, 40), QColor(Qt::white));
}

TEST_F(ClipViewing, PanelSitsAtThePointerInsideTheScreen)
{
    const QRect area(0, 30, 1280, 770);
    // The panel is centred on the pointer: 640 - 420 / 2 = 430 and 400 - 520 / 2 = 140.
    EXPECT_EQ(clipPanelOrigin({640, 400}, {420, 520}, area), QPoint(430, 140));
    // The top-right corner: 8 points inside the usable area.
    EXPECT_EQ(clipPanelOrigin({1279, 31}, {420, 520}, area), QPoint(1280 - 420 - 8, 38));
    // Too small an area: the right and bottom limits win.
    EXPECT_EQ(clipPanelOrigin({100, 100}, {420, 520}, QRect(0, 0, 400, 500)), QPoint(-28, -28));
}

TEST_F(ClipViewing, PanelOpensAnewAndClosesOnAPressInAnotherApp)
{
    f.make();
    fill({"one", "two"});
    auto presses = std::make_unique<FakePresses>();
    // The panel takes over the watch below. This plain pointer lets the test go on using it, for
    // as long as the panel lives.
    FakePresses* watch = presses.get();
    ClipPanel panel(*f.store, std::move(presses));
    QSignalSpy copied(&panel, &ClipPanel::copied);
    panel.showNearPointer();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_TRUE(watch->running);
    QTest::keyClicks(panel.view()->searchField(), QStringLiteral("tw"));
    // Shown again: a fresh view, one watch.
    panel.showNearPointer();
    // view() is asked for again because showing the panel anew may replace the view; a pointer
    // kept from before could be stale. The watch was running already and must not be started
    // twice.
    EXPECT_TRUE(panel.view()->searchField()->text().isEmpty());
    EXPECT_EQ(watch->starts, 1);

    watch->press(panel.frameGeometry().center());
    // Lets waiting events run, so a panel that closes a little later would be noticed too.
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    // With its menu open, a press outside is the menu's.
    panel.view()->moreMenu()->popup(panel.frameGeometry().topRight());
    // A popup may need a moment to become the active one, and the panel can only leave the press
    // to the menu once it is open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    watch->press(panel.frameGeometry().topRight() + QPoint(20, 10));
    EXPECT_TRUE(panel.isVisible());
    panel.view()->moreMenu()->close();
    // A press in another of the app's own windows is that window's.
    QWidget settings;
    // Placed clear of the panel, so that a press in its middle is outside the panel and only the
    // window itself can explain why the panel stays.
    settings.setGeometry(QRect(panel.frameGeometry().bottomRight() + QPoint(40, 40), QSize(200, 120)));
    settings.show();
    watch->press(settings.frameGeometry().center());
    EXPECT_TRUE(panel.isVisible()) << "a press in the app's own window";
    settings.hide();
    watch->press(settings.frameGeometry().center());
    EXPECT_FALSE(panel.isVisible()) << "the same place once that window is gone is another app's";
    panel.showNearPointer();
    watch->press(panel.frameGeometry().bottomRight() + QPoint(5, 5));
    EXPECT_FALSE(panel.isVisible());
    // A hidden panel has no use for presses, so closing also stops the watch; the next
    // showNearPointer() starts it again.
    EXPECT_FALSE(watch->running);

    panel.showNearPointer();
    // The fresh view highlights row 0, the newest clip "two". Copying closes the panel and passes
    // the view's signal on.
    QTest::keyClick(panel.view()->searchField(), Qt::Key_Return);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(copied.size(), 1);
    EXPECT_EQ(f.board.content()->text(), QStringLiteral("two"));
}

TEST(RelativeDate, SaysHowLongAgo)
{
    // The language is one setting for the whole process, so the old value is kept and put back at
    // the end. The checks are EXPECTs, which let the test run on to that last line even when one
    // fails.
    const bool turkish = turkishUI();
    setTurkishUI(false);
    EXPECT_EQ(relativeDateText(0.4), QStringLiteral("now"));
    EXPECT_EQ(relativeDateText(1), QStringLiteral("1 second ago"));
    EXPECT_EQ(relativeDateText(300), QStringLiteral("5 minutes ago"));
    // Whole units only: the five seconds over three hours are dropped, and 1.5 days counts as
    // yesterday.
    EXPECT_EQ(relativeDateText(3 * 3600 + 5), QStringLiteral("3 hours ago"));
    EXPECT_EQ(relativeDateText(86400 * 1.5), QStringLiteral("yesterday"));
    EXPECT_EQ(relativeDateText(86400 * 3), QStringLiteral("3 days ago"));
    EXPECT_EQ(relativeDateText(86400 * 8), QStringLiteral("last week"));
    // A date ahead of the clock, as after the clock was set back, reads as "now".
    EXPECT_EQ(relativeDateText(-50), QStringLiteral("now"));
    setTurkishUI(true);
    EXPECT_EQ(relativeDateText(300), QStringLiteral("5 dakika önce"));
    setTurkishUI(turkish);
}
