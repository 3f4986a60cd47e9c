/*
 * Checks the file shelf from its rules up to its widgets. The plain tests call the model, the
 * placement functions and the thumbnail maker directly with fixed numbers. The fixture tests build
 * a real panel, send it mouse and drop events, and read the result back from its model and view.
 * They need files that exist on disk, since adding to the panel drops missing ones, so a temporary
 * folder lives as long as each test.
 */
#include "clipboard/ClipWidgets.h"
#include "clipboard/DragHandle.h"
#include "clipboard/FloatModel.h"
#include "clipboard/FloatPanel.h"
#include "clipboard/FloatView.h"
#include "clipboard/Thumbnails.h"
#include "support/English.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// The folder and its files are deleted with this object, so the URLs from make() name real files
// only while it lives.
struct Files {
    QTemporaryDir dir;
    QUrl make(const QString& name)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return QUrl::fromLocalFile(dir.filePath(name));
    }
};

} // namespace

TEST(FloatShelf, MergeAddsOnlyFilesNotOnTheShelfYet)
{
    FloatModel model;
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/data/a.png"));
    model.merge({a, QUrl::fromLocalFile(QStringLiteral("/data/b.png"))});
    // Other spellings of the two paths already there: without "." and "x/.." they are /data/a.png
    // and /data/b.png, so nothing is added. None of these files exists, and the model does not
    // mind.
    model.merge({QUrl::fromLocalFile(QStringLiteral("/data/./a.png")),
                 QUrl::fromLocalFile(QStringLiteral("/data/x/../b.png"))});
    EXPECT_EQ(model.files().size(), 2);
    // Twice in one call is twice on the shelf; added as given.
    const QUrl c = QUrl::fromLocalFile(QStringLiteral("/data/./c.png"));
    // New files are compared with the shelf as it was before the call, not with each other, so
    // both copies join.
    model.merge({c, c});
    ASSERT_EQ(model.files().size(), 4);
    // The "./" is still in the URL: paths are tidied for comparing, not for keeping.
    EXPECT_EQ(model.files()[2], c);
}

TEST(FloatShelf, SizeFollowsTheFiles)
{
    EXPECT_EQ(FloatModel::panelSizeFor(5, false), QSize(190, 206));
    EXPECT_EQ(FloatModel::panelSizeFor(1, true), QSize(370, 186));
    EXPECT_EQ(FloatModel::panelSizeFor(3, true), QSize(370, 186));
    // The grid has three files to a row. One row is 186 high and each further row adds 124: four
    // files need two rows, 186 + 124 = 310. Height stops growing at three rows, 434, so 40 files
    // get the same as seven.
    EXPECT_EQ(FloatModel::panelSizeFor(4, true), QSize(370, 310));
    EXPECT_EQ(FloatModel::panelSizeFor(6, true), QSize(370, 310));
    EXPECT_EQ(FloatModel::panelSizeFor(7, true), QSize(370, 434));
    EXPECT_EQ(FloatModel::panelSizeFor(40, true), QSize(370, 434));
}

TEST(FloatShelf, PlacedBesideThePointerInsideTheScreen)
{
    const QRect area(0, 0, 1280, 800);
    // 20 to the right of the pointer and centred on its height: 400 + 20 = 420, and 400 - 206 / 2
    // = 297.
    EXPECT_EQ(shelfOrigin({400, 400}, {190, 206}, area), QPoint(420, 297));
    // Near the right edge: 16 points from it; near the bottom: 16 points above it.
    EXPECT_EQ(shelfOrigin({1270, 400}, {190, 206}, area).x(), 1280 - 190 - 16);
    EXPECT_EQ(shelfOrigin({400, 795}, {190, 206}, area).y(), 800 - 206 - 16);
    // Centred on the pointer the top would be 2 - 103 = -101, so it is held 16 below the upper
    // edge.
    EXPECT_EQ(shelfOrigin({400, 2}, {190, 206}, area).y(), 16);
    // Opening keeps the top-right corner, pushed back 4 points inside.
    EXPECT_EQ(shelfFrame(QRect(500, 100, 190, 206), {370, 310}, area), QRect(320, 100, 370, 310));
    // Keeping the right edge at 190 would put the left one at 190 - 370 = -180, so it becomes 4.
    // Downwards 600 + 310 passes the screen's 800, so the top moves up to 486.
    EXPECT_EQ(shelfFrame(QRect(0, 600, 190, 206), {370, 310}, area), QRect(4, 800 - 310 - 4, 370, 310));
}

class Shelf : public kestrove::testing::EnglishInterface {
protected:
    // Declared before the panel and so destroyed after it: the files outlast the shelf that lists
    // them.
    Files files;
    FloatPanel panel;
};

TEST_F(Shelf, StackOpensToTheGridAndTheLastDeleteHidesIt)
{
    QList<QUrl> urls;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) urls << files.make(QString::fromLatin1(name));
    panel.addFiles(urls);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.size(), QSize(190, 206));
    EXPECT_EQ(panel.view().title(), QStringLiteral("4 files"));
    // Growing from 190 to 370 moves the left edge from 400 to 220, still inside the screen, so the
    // top-right corner can stay exactly where it is.
    panel.move(400, 100); // room to grow to the left
    const QPoint topRight = panel.geometry().topRight();

    // A click on the stack opens the grid of four.
    DragHandle* stack = panel.view().stackHandle();
    QTest::mouseClick(stack, Qt::LeftButton, {}, stack->rect().center());
    EXPECT_TRUE(panel.model().isOpen());
    EXPECT_EQ(panel.size(), QSize(370, 310));
    EXPECT_EQ(panel.geometry().topRight(), topRight);
    ASSERT_EQ(panel.view().cellDeletes().size(), 4);

    QTest::mouseClick(panel.view().stackButton(), Qt::LeftButton);
    EXPECT_FALSE(panel.model().isOpen());
    QTest::mouseClick(stack, Qt::LeftButton, {}, stack->rect().center());
    for (int i = 0; i < 4; ++i) {
        // Asked for again in each round, because a delete changes the grid and the buttons from
        // the round before may be gone.
        QList<SymbolButton*> deletes = panel.view().cellDeletes();
        ASSERT_FALSE(deletes.isEmpty());
        QTest::mouseClick(deletes.first(), Qt::LeftButton);
    }
    EXPECT_FALSE(panel.isVisible());
    // The emptied shelf also goes back to the closed stack, not just out of sight.
    EXPECT_FALSE(panel.model().isOpen());
    EXPECT_TRUE(panel.model().files().isEmpty());
}

TEST_F(Shelf, OneFileOpensOnClickAndMissingFilesArePrunedOnAdd)
{
    const QUrl one = files.make(QStringLiteral("one.txt"));
    panel.addFiles({one});
    EXPECT_EQ(panel.view().title(), QStringLiteral("one.txt"));
    QSignalSpy opened(&panel, &FloatPanel::openRequested);
    DragHandle* stack = panel.view().stackHandle();
    // A press that moves 4 points or less is still a click.
    QTest::mousePress(stack, Qt::LeftButton, {}, QPoint(50, 50));
    // Moves 3 across and 2 down, about 3.6 in a straight line and so under the limit, though the
    // two add up to 5.
    QTest::mouseMove(stack, QPoint(53, 52));
    QTest::mouseRelease(stack, Qt::LeftButton, {}, QPoint(53, 52));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toUrl(), one);

    const QUrl two = files.make(QStringLiteral("two.txt"));
    ASSERT_TRUE(QFile::remove(one.toLocalFile()));
    EXPECT_EQ(panel.model().files().size(), 1); // listed until the next add
    panel.addFiles({two});
    EXPECT_EQ(panel.model().files(), QList<QUrl>{two});
    // Adding a file already there leaves one entry and the shelf visible.
    panel.addFiles({two});
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.model().files().size(), 1);
}

TEST_F(Shelf, MovedByItsBackground)
{
    panel.addFiles({files.make(QStringLiteral("a.txt"))});
    panel.move(300, 200);
    QWidget& view = panel.view();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(4, 150));
    // The pointer goes 40 right and 20 down from where it was pressed, and the shelf follows by
    // the same amount, from (300, 200) to (340, 220).
    QTest::mouseMove(&view, QPoint(44, 170));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(44, 170));
    EXPECT_EQ(panel.pos(), QPoint(340, 220));
    // A press on the thumbnails drags files, not the shelf.
    DragHandle* stack = panel.view().stackHandle();
    QTest::mousePress(stack, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(stack, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(panel.pos(), QPoint(340, 220));
}

TEST_F(Shelf, DropsOfFilesJoinAndOthersAreRefused)
{
    panel.addFiles({files.make(QStringLiteral("first.txt"))});
    FloatView& view = panel.view();
    const auto drop = [&](QMimeData& data) {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&view, &enter);
        // Read between the two events, as the drop ends the highlight. The enter event has to come
        // first, as in a real drag.
        const bool target = view.isTarget();
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&view, &event);
        EXPECT_FALSE(view.isTarget());
        return std::pair(target, event.isAccepted());
    };
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org"))});
    // A web address lights up the shelf on entering, since the data does hold URLs, but the drop
    // is refused because none of them is a local file.
    EXPECT_EQ(drop(web), std::pair(true, false));
    EXPECT_EQ(panel.model().files().size(), 1);
    QMimeData both;
    both.setUrls({QUrl(QStringLiteral("https://example.org")), files.make(QStringLiteral("second.txt"))});
    // One local file is enough for the drop to be accepted. Only that file joins, which makes two
    // with the first.
    EXPECT_EQ(drop(both), std::pair(true, true));
    EXPECT_EQ(panel.model().files().size(), 2);
    EXPECT_EQ(panel.view().title(), QStringLiteral("2 files"));
}

TEST(FloatShelf, DraggedIconsCascadeFivePointsAFileUpToTwenty)
{
    QList<int> offsets;
    for (int i = 0; i < 7; ++i) offsets << DragHandle::cascade(i).x();
    // Five points times the index, held at 20 from the fifth icon on.
    EXPECT_EQ(offsets, (QList<int>{0, 5, 10, 15, 20, 20, 20}));
}

TEST(FloatShelf, ThumbnailsOfPicturesArePlainSizedAndOthersGiveNone)
{
    Files files;
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(240, 140, 60));
    ASSERT_TRUE(image.save(files.dir.filePath(QStringLiteral("photo.png"))));
    const QImage thumb = Thumbnails::make(files.dir.filePath(QStringLiteral("photo.png")), 80);
    ASSERT_FALSE(thumb.isNull());
    // The longer side becomes 80 and the other keeps the proportion: 200 * 80 / 300 is 53.3, so
    // 53.
    EXPECT_EQ(thumb.size(), QSize(80, 53));
    EXPECT_TRUE(Thumbnails::make(files.make(QStringLiteral("notes.txt")).toLocalFile(), 80).isNull());

    Thumbnails cache(80);
    QSignalSpy ready(&cache, &Thumbnails::ready);
    // The first request gives a null image and starts the work; ready tells when asking again will
    // give the picture. The spy is connected before the request, so the signal cannot be missed.
    EXPECT_TRUE(cache.thumbnail(files.dir.filePath(QStringLiteral("photo.png"))).isNull());
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_FALSE(cache.thumbnail(files.dir.filePath(QStringLiteral("photo.png"))).isNull());
}
