// Drops from end to end that open an editor or the shelf: the window shows in front with what
// it edits drawn, takes the keyboard, and leaves nothing behind that stops the next dial.

#include "GestureDesktop.h"
#include "support/MediaClips.h"

#include <QPdfWriter>

using namespace kestrove;
using namespace kestrove::testing::gesture;

// A picture dropped on Crop opens the crop window in front of every other window, given the
// keyboard and centred on the screen the pointer is on; Return saves the crop beside the
// original and the card reports it.
TEST_F(GestureEndToEnd, APictureDroppedOnCropOpensItsWindowInFrontAndSavesTheCrop)
{
    QProcess* source = dragFromSource({photo()});
    ASSERT_TRUE(source);
    openFileDialWithAlt();
    dropOnSlice(FileKind::image, "Crop");

    const QString window = waitForWindow("^photo\\.jpg$");
    ASSERT_FALSE(window.isEmpty()) << "no crop window";
    // In front: the window manager made it the active window, above the drag source.
    EXPECT_TRUE(waitUntil([&] { return xdotool({"getactivewindow"}) == window; }, 5))
        << "the crop window was left behind " << xdotool({"getactivewindow"}).toStdString();
    QThread::msleep(500);
    snapshot("crop-window");
    const QRect frame = geometryOf(window);
    const int x = frame.x(), y = frame.y(), width = frame.width(), height = frame.height();
    EXPECT_EQ(width, 728);
    // Centred, give or take the window manager's frame.
    EXPECT_LE(std::abs(x + width / 2 - screenWidth / 2), 12) << x << " " << width;
    EXPECT_LE(std::abs(y + height / 2 - screenHeight / 2), 40) << y << " " << height;

    xdotool({"key", "--window", window, "Return"});
    const QString result = pictures() + "/photo cropped.jpg";
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(result).size() > 0; }, 30)) << "no cropped picture";
    EXPECT_TRUE(waitUntil([&] { return screen().card().has_value(); }, 10)) << "no card on screen";
    EXPECT_TRUE(waitUntil(
        [&] {
            return xdotool({"search", "--onlyvisible", "--name", "^photo\\.jpg$"}).isEmpty();
        },
        5))
        << "the crop window stayed open";
    QThread::msleep(300);
    snapshot("crop-card");
    EXPECT_EQ(QImageReader(result).size(), QSize(320, 200));
}

// Dropped on the Float slice, the file stays on the shelf, which shows beside the pointer and
// draws the picture's thumbnail.
TEST_F(GestureEndToEnd, AFileDroppedOnFloatStaysOnTheShelf)
{
    QProcess* source = dragFromSource({photo()});
    ASSERT_TRUE(source);
    openFileDialWithAlt();
    const Dial shown = arranged(makeFileDial(FileKind::image, 1), Prefs{});
    const int floating = sliceNamed(shown, "Float");
    ASSERT_GE(floating, 0);
    glide(onDial(optionAngle(0, 1, floating, int(shown.slices.size())), sliceRadius));
    QThread::msleep(300);
    snapshot("float-slice");
    xdotool({"mouseup", "1"});
    xdotool({"keyup", "alt"});
    std::optional<QRect> shelf;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QRect& r : screen().overlays())
                if (r.size() == QSize(190, 206)) shelf = r;
            return shelf.has_value();
        },
        10))
        << "no shelf on screen";
    QThread::msleep(800); // the thumbnail
    snapshot("shelf");
    EXPECT_GT(screen().drawnPixels(*shelf), 2000) << "the shelf is not drawn";
    EXPECT_TRUE(QFileInfo::exists(photo())) << "the original was touched";
}

// A PDF dropped on the pages slice opens the organizer with the thumbnails of its pages drawn.
TEST_F(GestureEndToEnd, APdfDroppedOnPagesOpensTheGridWithItsThumbnails)
{
    const QString book = home() + "/book.pdf";
    {
        QPdfWriter writer(book);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int i = 0; i < 40; ++i) {
            if (i > 0) writer.newPage();
            painter.fillRect(QRectF(0, 0, 595, 842), QColor::fromHsv((i * 37) % 360, 220, 230));
        }
    }
    QProcess* source = dragFromSource({book});
    ASSERT_TRUE(source);
    openFileDialWithAlt();
    dropOnSlice(FileKind::pdf, "Pages");
    const QString window = waitForWindow("^book\\.pdf$");
    ASSERT_FALSE(window.isEmpty()) << "no organizer window";
    const QRect frame = geometryOf(window);
    EXPECT_EQ(frame.width(), 680);
    // The first two rows of cards are coloured by their pages' thumbnails.
    EXPECT_TRUE(waitUntil([&] { return colourfulPixels(frame) > 10000; }, 20)) << colourfulPixels(frame);
    snapshot("organizer");
}

// A clip dropped on the trim slice opens the trim window: the filmstrip fills in, and Space
// plays the selection in the preview.
TEST_F(GestureEndToEnd, AClipDroppedOnTrimShowsItsFilmstripAndPlays)
{
    const QString clip = kestrove::testing::makeClip(home() + "/clip.mp4",
                                                     kestrove::testing::clipWith([](kestrove::testing::ClipSpec& c) {
                                                         c.seconds = 8;
                                                         c.width = 640;
                                                         c.height = 360;
                                                     }));
    QProcess* source = dragFromSource({clip});
    ASSERT_TRUE(source);
    openFileDialWithAlt();
    dropOnSlice(FileKind::video, "Trim");
    const QString window = waitForWindow("^clip\\.mp4$");
    ASSERT_FALSE(window.isEmpty()) << "no trim window";
    const QRect frame = geometryOf(window);
    EXPECT_EQ(frame.width(), 640);
    // The strip lies below the 333-point preview and its controls.
    const QRect strip(frame.x() + 24, frame.y() + 24 + 333 + 18, 592, 64 + 40);
    EXPECT_TRUE(waitUntil([&] { return colourfulPixels(strip) > 3000; }, 20))
        << "no filmstrip " << colourfulPixels(strip);
    snapshot("trim-filmstrip");

    // The frame at the start shows before anything plays; Space plays the selection from there.
    const QRect preview(frame.x() + 24, frame.y() + 24, 592, 300);
    EXPECT_TRUE(waitUntil([&] { return colourfulPixels(preview) > 5000; }, 15)) << "the preview shows nothing";
    const QImage still = screen().grab().copy(preview);
    xdotool({"key", "--window", window, "space"});
    EXPECT_TRUE(waitUntil([&] { return screen().grab().copy(preview) != still; }, 15)) << "the preview doesn't play";
    const QImage first = screen().grab().copy(preview);
    QThread::msleep(700);
    EXPECT_NE(screen().grab().copy(preview), first) << "the preview does not move";
    snapshot("trim-playing");
}

// An editor window closed by an Escape that a program sent to it (as automation and some input
// tools do) leaves nothing behind: the next dial is drawn and takes its drop.
TEST_F(GestureEndToEnd, TheDialAfterAnEditorClosedByASentEscapeIsDrawnAndTakesTheDrop)
{
    QProcess* source = dragFromSource({photo()});
    ASSERT_TRUE(source);
    openFileDialWithAlt();
    dropOnSlice(FileKind::image, "Crop");
    const QString window = waitForWindow("^photo\\.jpg$");
    ASSERT_FALSE(window.isEmpty()) << "no crop window";
    QThread::msleep(500);
    xdotool({"key", "--window", window, "Escape"});
    ASSERT_TRUE(waitUntil(
        [&] {
            return xdotool({"search", "--onlyvisible", "--name", "^photo\\.jpg$"}).isEmpty();
        },
        5))
        << "the crop window stayed open";
    snapshot("crop-closed");

    ASSERT_TRUE(dragAgain(*source, dialCentre));
    ASSERT_TRUE(openFileDialWithAlt());
    dropOnConvertToPng(*source);
    expectConvertedPicture(pictures() + "/photo.png");
}
