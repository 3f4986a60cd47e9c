// The gesture from end to end, on a private X server with a window manager: a helper program
// drags a real picture (or promises one through direct save), Alt goes down, the dial opens
// under the pointer, the drop on the Convert slice's PNG chip leaves the converted picture and a
// card on screen; the quick keys held alone open the quick dial and letting them go chooses its
// slice; the hot key takes the quick dial in click mode. The drops that open an editor are in
// GestureEditorsEndToEndTest.cpp.

#include "GestureDesktop.h"
#include "core/HotKey.h"
#include "core/Modifiers.h"

using namespace kestrove;
using namespace kestrove::testing::gesture;

TEST_F(GestureEndToEnd, DragAltDropOnAChipAndTheQuickKeys)
{
    QProcess* source = dragFromSource({photo()});
    ASSERT_TRUE(source);
    openFileDialWithAlt();
    dropOnConvertToPng(*source);
    // The converted picture lands beside the original.
    expectConvertedPicture(pictures() + "/photo.png");
    EXPECT_TRUE(QFileInfo::exists(photo())) << "the original was touched";

    // The quick keys held alone open the quick dial; once the card of the drop has gone, so
    // that the next card is the quick dial's own.
    EXPECT_TRUE(waitUntil([&] { return !screen().card(); }, 20)) << "the card never hid";
    glide(dialCentre);
    QThread::msleep(100);
    pressQuickKeys();
    EXPECT_TRUE(waitUntil([&] { return screen().overlayHolding(dialCentre).has_value(); }, 5))
        << "no quick dial under the pointer";
    QThread::msleep(400);
    snapshot("quick-dial");
    const Dial quick = arranged(makeQuickDial(false, false), Prefs{});
    const int focus = sliceNamed(quick, "Focus");
    ASSERT_GE(focus, 0);
    glide(onDial(optionAngle(0, 1, focus, int(quick.slices.size())), sliceRadius));
    QThread::msleep(250);
    snapshot("quick-slice");
    // Letting go chooses the slice under the pointer: the dial goes, the slice's card comes.
    releaseQuickKeys();
    EXPECT_TRUE(waitUntil([&] { return screen().card().has_value(); }, 5)) << "letting go chose nothing";
    EXPECT_TRUE(waitUntil([&] { return !screen().overlayHolding(dialCentre); }, 3)) << "the quick dial stayed open";
    QThread::msleep(300);
    snapshot("quick-chosen");
    // The card is the Focus slice's own: without a compositor Focus can't start and says so.
    const QString said = screen().cardText();
    EXPECT_TRUE(said.contains("Focus needs a desktop")) << "not the Focus card: " << said.toStdString();
}

// One run of the app, one dial after another at places far apart: the middle, far from it, and
// near each corner, where the screen's edges move the panel off the pointer. Each dial is drawn
// at once and takes its drop the first time.
TEST_F(GestureEndToEnd, TheDialOpensAndTakesTheDropAtEveryPlace)
{
    const QList<QPoint> places = {dialCentre,
                                  {1000, 600},
                                  {60, 60},
                                  {screenWidth - 60, 60},
                                  {screenWidth - 60, screenHeight - 60},
                                  {60, screenHeight - 60}};
    QProcess* source = nullptr;
    for (const QPoint& place : places) {
        SCOPED_TRACE(::testing::Message() << "dial at " << place.x() << "," << place.y());
        if (!source)
            source = dragFromSource({photo()}, place);
        else
            ASSERT_TRUE(dragAgain(*source, place));
        ASSERT_TRUE(source);
        const std::optional<QPoint> centre = openFileDialWithAlt(place);
        QDir().mkpath(QStringLiteral(KESTROVE_BINARY_DIR "/screenshots"));
        screen().grab().save(
            QStringLiteral(KESTROVE_BINARY_DIR "/screenshots/dial-at-%1-%2.png").arg(place.x()).arg(place.y()));
        if (!centre) {
            letGo(*source);
            continue;
        }
        // Each result takes the next free name beside the original.
        const int earlier = int(QDir(pictures()).entryList({"photo*.png"}).size());
        dropOnConvertToPng(*source, *centre);
        expectConvertedPicture(pictures() + (earlier == 0 ? QStringLiteral("/photo.png")
                                                          : QStringLiteral("/photo %1.png").arg(earlier + 1)),
                               place);
    }
}

// Between the ring and the chips, over a slice that has none, the slice lights up: a drop there
// is taken too (without a compositor the window reaches as far as a slice can be chosen) and
// the slice opens its editor for the picture.
TEST_F(GestureEndToEnd, ADropJustOutsideTheRingIsTaken)
{
    QProcess* source = dragFromSource({photo()});
    ASSERT_TRUE(source);
    EXPECT_FALSE(QFileInfo::exists(staleFile())) << "the temporary folder was not cleared at launch";
    ASSERT_TRUE(openFileDialWithAlt());
    const Dial shown = arranged(makeFileDial(FileKind::image, 1), Prefs{});
    const int share = sliceNamed(shown, "Share safely");
    ASSERT_GE(share, 0);
    ASSERT_TRUE(shown.slices[share].options.isEmpty());
    const double angle = optionAngle(0, 1, share, int(shown.slices.size()));
    glide(onDial(angle, sliceRadius));
    glide(onDial(angle, dialGeometry::ringRadius + 14));
    QThread::msleep(300);
    snapshot("outside-the-ring");
    letGo(*source);
    // The slice's own answer is its editor window for the picture, and no card: a card here
    // would be the error of a load that failed, or another slice's answer.
    EXPECT_TRUE(waitUntil(
        [&] {
            return !xdotool({"search", "--onlyvisible", "--name", "^photo\\.jpg$"}).isEmpty();
        },
        10))
        << "the drop outside the ring opened no editor";
    EXPECT_FALSE(screen().card().has_value()) << "a card instead of the share-safely window";
    QThread::msleep(300);
    snapshot("result");
}

// The first slice of the picture dial is the built-in recipe: a drop there runs its steps and
// leaves one result beside the photo, named after it, with the card.
TEST_F(GestureEndToEnd, ADropOnTheRecipeSliceLeavesItsResultAndTheCard)
{
    QProcess* source = dragFromSource({photo()});
    ASSERT_TRUE(source);
    ASSERT_TRUE(openFileDialWithAlt());
    ASSERT_EQ(sliceNamed(arranged(makeFileDial(FileKind::image, 1), Prefs{}), "For the web"), 0);
    dropOnSlice(FileKind::image, "For the web");
    EXPECT_TRUE(waitUntil([&] { return sourceSaid(*source).contains("dropped"); }, 10));

    const QString result = pictures() + "/photo For the web.jpg";
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(result).size() > 0; }, 30)) << "no result of the recipe";
    EXPECT_TRUE(waitUntil([&] { return screen().card().has_value(); }, 10)) << "no card on screen";
    QThread::msleep(300);
    snapshot("recipe-card");
    QImageReader reader(result);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(320, 200));
    EXPECT_TRUE(QFileInfo::exists(photo())) << "the original was touched";
    EXPECT_EQ(QDir(pictures()).entryList(QDir::Files, QDir::Name), (QStringList{"photo For the web.jpg", "photo.jpg"}));
}

// A source that has no file yet (a browser's picture, an archive's member) promises one
// through direct save: the dial is built from the proposed name, the source writes the file
// into a fresh folder of the inbox during the drop, and the result goes to Downloads, never
// into the inbox.
TEST_F(GestureEndToEnd, APromisedFileIsReceivedThroughDirectSave)
{
    QProcess* source = dragFromSource({"--promise", "../Holiday photo.jpg", photo()});
    ASSERT_TRUE(source);
    openFileDialWithAlt();
    dropOnConvertToPng(*source);
    expectConvertedPicture(home() + "/Downloads/Holiday photo.png");

    // The source was asked to write inside a drop folder of the inbox, under the plain name.
    waitUntil([&] { return sourceSaid(*source).contains("asked to write"); }, 5);
    const QByteArray said = sourceSaid(*source);
    const QString inbox = home() + "/.cache/kestrove/tmp/kestrove-inbox/";
    EXPECT_TRUE(said.contains(("asked to write " + inbox).toUtf8())) << said.toStdString();
    EXPECT_TRUE(said.contains("/Holiday photo.jpg")) << said.toStdString();
}

// The app takes its hot keys on the X server for as long as it runs: Ctrl+Alt+K opens the quick
// dial in click mode and closes it again, no other program can take the combination meanwhile,
// and it is free again once the app has quit.
class GestureEndToEndWithHotKey : public GestureEndToEnd {
protected:
    std::optional<Prefs> startPrefs() const override
    {
        Prefs prefs;
        prefs.hotKeys.insert("quickDial", HotKey(0x28, modifier::control | modifier::option, "K"));
        return prefs;
    }
};

TEST_F(GestureEndToEndWithHotKey, TheQuickDialHotKeyOpensAndClosesTheDial)
{
    constexpr uint8_t kKey = 45;
    const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    EXPECT_TRUE(waitUntil([&] { return !screen().canGrabKey(kKey, ctrlAlt); }, 10)) << "the app never took its hot key";
    glide(dialCentre);
    xdotool({"key", "ctrl+alt+k"});
    EXPECT_TRUE(waitUntil([&] { return screen().overlayHolding(dialCentre).has_value(); }, 5))
        << "the hot key opened no dial";
    QThread::msleep(400);
    snapshot("hot-key-dial");
    xdotool({"key", "ctrl+alt+k"});
    EXPECT_TRUE(waitUntil([&] { return !screen().overlayHolding(dialCentre); }, 5))
        << "the hot key again left the dial open";
    snapshot("hot-key-again");
    // Caps lock on changes nothing.
    xdotool({"key", "Caps_Lock"});
    xdotool({"key", "ctrl+alt+k"});
    EXPECT_TRUE(waitUntil([&] { return screen().overlayHolding(dialCentre).has_value(); }, 5))
        << "with caps lock on the hot key opened no dial";
    xdotool({"key", "ctrl+alt+k"});
    xdotool({"key", "Caps_Lock"});
    EXPECT_TRUE(waitUntil([&] { return !screen().overlayHolding(dialCentre); }, 5));

    // A click elsewhere, as short as a touchpad's tap, ends click mode.
    xdotool({"key", "ctrl+alt+k"});
    EXPECT_TRUE(waitUntil([&] { return screen().overlayHolding(dialCentre).has_value(); }, 5));
    QThread::msleep(300);
    xdotool({"mousemove", "60", "700", "mousedown", "1", "mouseup", "1"});
    EXPECT_TRUE(waitUntil([&] { return !screen().overlayHolding(dialCentre); }, 3))
        << "the short click elsewhere was missed";

    EXPECT_TRUE(quitApp()) << "the app did not quit on SIGTERM";
    EXPECT_TRUE(screen().canGrabKey(kKey, ctrlAlt)) << "the hot key outlived the app";
}

// Esc during the drag gives the drag up: the dial goes at once, while the button is still held.
TEST_F(GestureEndToEnd, EscDuringTheDragClosesTheDialAtOnce)
{
    QProcess* source = dragFromSource({photo()});
    ASSERT_TRUE(source);
    openFileDialWithAlt();
    // Alt let go first: the window manager takes Alt+Esc for itself. The file dial stays open
    // for as long as the button is held.
    xdotool({"keyup", "alt"});
    QThread::msleep(200);
    ASSERT_TRUE(screen().dial(dialCentre)) << "the dial went with the key";
    const QByteArray before = sourceSaid(*source);
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return sourceSaid(*source).mid(before.size()).contains("dropped"); }, 3))
        << "the source did not give the drag up";
    EXPECT_TRUE(waitUntil([&] { return !screen().dial(dialCentre); }, 1)) << "the dial stayed after Esc";
    snapshot("after-esc");
    xdotool({"mouseup", "1"});
}
