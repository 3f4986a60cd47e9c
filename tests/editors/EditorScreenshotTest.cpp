// Pictures of every editor window on a real X server with a window manager, in English and in
// Turkish, written to the build folder (screenshots/) for a person to look at.

#include "core/Durations.h"
#include "core/Texts.h"
#include "editors/AnnotateView.h"
#include "editors/BackdropView.h"
#include "editors/CollageView.h"
#include "editors/CropView.h"
#include "editors/EditorWindow.h"
#include "editors/FitView.h"
#include "editors/MomentsView.h"
#include "editors/PageGrid.h"
#include "editors/PagesView.h"
#include "editors/PasswordView.h"
#include "editors/Player.h"
#include "editors/ResizeView.h"
#include "editors/SplitView.h"
#include "editors/TrimView.h"
#include "platform/x11/Ewmh.h"
#include "platform/x11/X11Windows.h"
#include "tools/Moments.h"
#include "tools/Pdfs.h"

#include "platform/TestX11.h"
#include "support/ChildRun.h"
#include "support/MediaClips.h"
#include "support/TextFit.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace kestrove;

namespace {

// Taken from the program's own folder rather than the working directory, so that the run that
// writes the pictures and the test that looks for them agree on the place wherever the tests are
// started.
QString shotFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
}

// Everything scales with the size: at 1600 × 1200 the outline is 16 pixels thick and the ellipse
// is 640 × 600, centred at (800, 600). The outline makes cropping, scaling or stretching easy to
// spot.
QImage photo(QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    // A new QImage starts with undefined pixels; filling the whole rectangle leaves none of them
    // behind.
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, size.width() / 100.0));
    p.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.25, size.width() * 0.4, size.height() * 0.5));
    return image;
}

// The points are given as fractions of the picture, so the same marks fit any size. The text stays
// empty for marks that are drawn from points alone, and fields not set here keep the defaults of
// Mark.
Mark mark(Mark::Tool tool, QList<QPointF> points, const char* colour, QString text = {})
{
    Mark m;
    m.tool = tool;
    m.points = std::move(points);
    m.colour = QString::fromLatin1(colour);
    m.text = std::move(text);
    return m;
}

// A PDF whose pages are coloured cards with their number, so that thumbnails are easy to see.
QString colouredPdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one unit is one point, so an A4 page is about 595 × 842 units. The card
    // spans 40 to 555 across, which leaves equal margins, and the number sits below it, from 560
    // to 800.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(120);
    painter.setFont(font);
    for (int i = 0; i < pages; ++i) {
        // The writer begins with a page of its own, so a new one is asked for only between pages;
        // asking before the first would leave a blank page in front.
        if (i > 0) writer.newPage();
        // Steps of 47 degrees keep neighbouring pages far apart in hue: 0, 47, 94 and so on. The
        // remainder keeps the hue below 360, so the ninth page gets 376 - 360 = 16.
        painter.fillRect(QRectF(40, 40, 515, 500), QColor::fromHsv((i * 47) % 360, 160, 230));
        painter.drawText(QRectF(40, 560, 515, 240), Qt::AlignCenter, QString::number(i + 1));
    }
    // Leaving the function destroys the painter first and then the writer, which finishes the
    // file. Nothing can read the PDF before that.
    return path;
}

// The share of points on a grid over the preview's picture, as the screen shows it, whose
// colour is close to the frame expected there; a black preview gives little.
double previewLikeness(Player* preview, const QImage& expected)
{
    // The screen is grabbed, not the widget, so that the measure covers what the X server really
    // displays. For that the view's position, relative to the preview, is turned into screen
    // coordinates.
    const QRect slot(preview->mapToGlobal(preview->videoView()->pos()), preview->videoView()->size());
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(0, slot.x(), slot.y(), slot.width(), slot.height()).toImage();
    // The frame keeps its shape inside the view, so the bars around it must not be sampled. A 640
    // × 360 frame in a 600 × 400 view becomes 600 × 337.5, with its top at 31.25.
    QRectF fitted(QPointF(), QSizeF(expected.size()).scaled(QSizeF(shown.size()), Qt::KeepAspectRatio));
    fitted.moveCenter(QRectF(shown.rect()).center());
    constexpr int columns = 16, rows = 9;
    int close = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // The half step puts each point in the middle of its cell, away from the blurred
            // edges. In a frame 640 wide the first column reads x = 20 and the last x = 620.
            const double u = (column + 0.5) / columns, v = (row + 0.5) / rows;
            const QColor want = expected.pixelColor(int(u * expected.width()), int(v * expected.height()));
            const QColor got =
                shown.pixelColor(int(fitted.left() + u * fitted.width()), int(fitted.top() + v * fitted.height()));
            // The channel that is furthest off decides. Up to 40 of 255 is allowed, because
            // encoding, colour conversion and scaling all shift the colours a little.
            const int off = std::max({std::abs(want.red() - got.red()), std::abs(want.green() - got.green()),
                                      std::abs(want.blue() - got.blue())});
            if (off <= 40) ++close;
        }
    }
    // The divisor is 144 points, so the 0.8 that showsFrame asks for means at least 116 close
    // ones.
    return double(close) / (columns * rows);
}

// Whether the preview on the screen shows the frame expected, rather than black or the frame
// `instead` (most of a test card stays the same from frame to frame).
bool showsFrame(Player* preview, const QImage& expected, const QImage& instead)
{
    // A high likeness alone proves little, since the wrong frame of the same clip can also pass
    // 0.8; the expected frame must beat the other one as well. A tie counts as not shown. Each
    // measure grabs the screen anew.
    const double likeness = previewLikeness(preview, expected);
    return likeness > 0.8 && likeness > previewLikeness(preview, instead);
}

void expectFrame(Player* preview, const QImage& expected, const QImage& instead, const QString& name)
{
    // The likenesses in the message are measured again after the failure, so on a moving preview
    // they can differ from the ones that decided it.
    EXPECT_TRUE(showsFrame(preview, expected, instead))
        << name.toStdString() << ": " << previewLikeness(preview, expected) << " like the frame expected, "
        << previewLikeness(preview, instead) << " like the other";
}

// Shows the editor as the shell does and keeps a picture of its window with the frame, once
// `ready` holds (what it loads on workers has come); `check` then looks at the window shown.
void shoot(QWidget* view, const QString& title, const QString& name, const std::function<bool()>& ready = {},
           const std::function<void()>& check = {})
{
    EditorWindow window(title);
    window.setView(view);
    window.centreOn(QGuiApplication::primaryScreen()->geometry().center());
    window.show();
    // Asked again once shown, since a window manager may choose its own place for a window as it
    // appears.
    window.centreOn(QGuiApplication::primaryScreen()->geometry().center());
    platform::activateWindow(quint32(window.winId()));
    // A failed ASSERT leaves this function but not its caller, so one window that never becomes
    // active does not stop the pictures of the others.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000)) << name.toStdString();
    // The function is called again and again until it returns true, so it may also carry out steps
    // of its own, as the one for the trim editor does. A timeout is recorded but the picture is
    // still taken, which shows what the window was stuck on.
    if (ready) {
        EXPECT_TRUE(QTest::qWaitFor(ready, 20000)) << name.toStdString();
    }
    // Time for the last repaint to reach the screen, which is what gets grabbed.
    QTest::qWait(400);
    // The frame geometry includes the title bar and borders that the window manager adds; the
    // plain geometry would cut them off.
    const QRect frame = window.frameGeometry();
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    ASSERT_TRUE(shot.save(QDir(shotFolder()).filePath(name + QStringLiteral(".png"))));
    // Runs before the window is closed, because checks such as expectFrame read the live screen.
    if (check) check();
    // The window must take exactly the width of its editor, neither stretching it nor leaving a
    // strip beside it.
    EXPECT_EQ(window.width(), view->width()) << name.toStdString();
    // Every text fits and can be read, in the window as the user gets it.
    kestrove::testing::expectReadable(window, name.toStdString());
    window.close();
}

// Runs in the child process that the test at the end starts. It returns void because the ASSERT
// macros need that.
void takePicturesOnX()
{
    ASSERT_TRUE(platform::onX11());
    QDir().mkpath(shotFolder());
    // Hooks that do nothing: no work is ever run here, so made-up paths such as /p/a.jpg will do
    // for the editors that are handed their pictures or sizes directly.
    const EditorHooks hooks{[] {}, [](EditorWork) {}};
    // These keep the proportions of the full sizes passed along with them: 1600 × 1200 goes with
    // 4000 × 3000, and 1280 × 720 with 1920 × 1080.
    const QImage landscape = photo({1600, 1200}, QColor(250, 140, 70), QColor(60, 90, 210));
    const QImage frame = photo({1280, 720}, QColor(30, 160, 120), QColor(20, 30, 60));
    // One wide, one tall and one square picture, so that the collage has to deal with mixed
    // shapes.
    const QList<QImage> small{photo({600, 400}, Qt::darkCyan, Qt::yellow), photo({400, 600}, Qt::magenta, Qt::blue),
                              photo({600, 600}, Qt::red, Qt::darkGreen)};
    const QList<Mark> marks{
        mark(Mark::Tool::arrow, {{0.1, 0.15}, {0.3, 0.35}}, "#E5341A"),
        mark(Mark::Tool::box, {{0.55, 0.2}, {0.85, 0.45}}, "#2F6FE0"),
        mark(Mark::Tool::circle, {{0.4, 0.6}, {0.6, 0.85}}, "#F0A73C"),
        mark(Mark::Tool::pen, {{0.1, 0.8}, {0.15, 0.75}, {0.2, 0.82}, {0.27, 0.74}}, "#2E9A74"),
        mark(Mark::Tool::text, {{0.62, 0.65}}, "#FFFFFF", QStringLiteral("Look here")),
    };
    // Deletes the book and the clips when it goes, so it has to outlive every editor that opens
    // them.
    QTemporaryDir media;
    const QString book = colouredPdf(media.filePath(QStringLiteral("book.pdf")), 14);
    const QString movie = kestrove::testing::makeClip(media.filePath(QStringLiteral("clip.mp4")),
                                                      kestrove::testing::clipWith([](kestrove::testing::ClipSpec& c) {
                                                          // Has to agree with the duration of 6 passed to
                                                          // TrimView and MomentsView below, and with the last
                                                          // moment, added at 6.0.
                                                          c.seconds = 6;
                                                          c.width = 640;
                                                          c.height = 360;
                                                      }));
    const QString tone = kestrove::testing::makeClip(media.filePath(QStringLiteral("tone.m4a")),
                                                     kestrove::testing::clipWith([](kestrove::testing::ClipSpec& c) {
                                                         c.seconds = 6;
                                                         c.picture = false;
                                                         c.frequency = QStringLiteral("3");
                                                     }));
    // Reference frames read straight from the clip, at the seconds where the editors' previews are
    // expected to stand: the start, the two trim handles and the end.
    const QImage atStart = frameImage(movie, 0);
    const QImage atFrom = frameImage(movie, 1.5);
    const QImage atTo = frameImage(movie, 4.2);
    const QImage atEnd = frameImage(movie, 6);
    // Each call opens the book anew, so the split and pages editors never share a document.
    const auto document = [&] { return std::shared_ptr<QPdfDocument>(openPDF(book)); };
    // A cell may not exist yet, or may still lack its picture while the pages are being drawn. The
    // first five of the 14 pages are enough. The inner function copies the pointer, because the
    // outer parameter is gone by the time it is called.
    const auto thumbnailsShown = [](PageGrid* grid) {
        return [grid] {
            for (int i = 0; i < 5; ++i)
                if (!grid->cellAt(i) || grid->cellAt(i)->thumbnail().isNull()) return false;
            return true;
        };
    };
    // The language belongs to the whole process, so it is remembered here and put back after the
    // loop.
    const bool before = turkishUI();
    for (const bool turkish : {false, true}) {
        // Set before any editor is built, so that texts looked up during construction, and the
        // titles passed to shoot, come out in this language.
        setTurkishUI(turkish);
        const QString language = turkish ? QStringLiteral("tr") : QStringLiteral("en");
        const QStringList three{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"), QStringLiteral("/p/c.jpg")};
        shoot(new ResizeView(three, QSize(3000, 2000), hooks), localize("Resize"), "editor-resize-" + language);
        CropView* crop = new CropView(QStringLiteral("/p/photo.jpg"), landscape, QSize(4000, 3000), false, hooks,
                                      CropArea{{0.1, 0.1, 0.7, 0.75}, 4.5});
        shoot(crop, QStringLiteral("photo.jpg"), "editor-crop-" + language);
        CropView* video = new CropView(QStringLiteral("/p/clip.mp4"), frame, QSize(1920, 1080), true, hooks);
        video->chooseRatio(1);
        shoot(video, QStringLiteral("clip.mp4"), "editor-crop-video-" + language);
        AnnotateView* annotate =
            new AnnotateView(QStringLiteral("/p/photo.jpg"), landscape, QSize(4000, 3000), hooks, marks);
        annotate->chooseTool(Mark::Tool::text);
        shoot(annotate, QStringLiteral("photo.jpg"), "editor-annotate-" + language);
        shoot(new BackdropView(three, small[0], hooks), localize("Add a background"), "editor-backdrop-" + language);
        shoot(new CollageView(three, small, hooks), localize("Collage"), "editor-collage-" + language);

        auto* adding = new PasswordView({book}, false, hooks);
        QTest::keyClicks(adding->passwordField(), "secret");
        // Differs from the first entry in the case of its last letter alone, so the picture shows
        // the window with two passwords that don't match.
        QTest::keyClicks(adding->againField(), "secreT");
        shoot(adding, localize("Add a password"), "editor-password-add-" + language);
        shoot(new PasswordView({book}, true, hooks), localize("Remove password"), "editor-password-remove-" + language);
        auto* split = new SplitView(book, document(), hooks);
        // Both chosen pages lie among the thumbnails waited for, so the picture shows them loaded.
        split->toggle(1);
        split->toggle(4);
        shoot(split, QStringLiteral("book.pdf"), "editor-split-" + language, thumbnailsShown(split->grid()));
        auto* pages = new PagesView(book, document(), hooks);
        // The choice has to come first, since turning and moving act on the chosen pages.
        pages->toggle(2);
        pages->turnChosen();
        pages->moveChosen(-1);
        shoot(pages, QStringLiteral("book.pdf"), "editor-pages-" + language, thumbnailsShown(pages->grid()));
        // Once loaded, the preview shows the frame at the start handle before anything plays or
        // moves; then it is paused at the handle moved last.
        auto* trim = new TrimView(movie, 6, true, hooks);
        // Carries the progress between calls of the function below. While it is false, the call
        // waits for the frame strip and the first frame; then the handles are moved once, and
        // later calls wait for the preview to follow.
        bool moved = false;
        shoot(
            trim, QStringLiteral("clip.mp4"), "editor-trim-" + language,
            [&] {
                if (!moved) {
                    if (trim->frames().size() < 8 || !showsFrame(trim->preview(), atStart, atTo)) return false;
                    moved = true;
                    // The order matters: the preview follows the handle moved last, so with these
                    // two swapped it would rest at 1.5 and the wait for the frame at 4.2 would run
                    // out.
                    trim->setFrom(1.5);
                    trim->setTo(4.2);
                }
                return showsFrame(trim->preview(), atTo, atFrom);
            },
            [&] {
                // Tells a preview that never loaded from one that loaded but did not follow the
                // handle.
                EXPECT_TRUE(moved) << "the frame at the start never showed";
                expectFrame(trim->preview(), atTo, atFrom, "editor-trim-" + language);
            });
        auto* sound = new TrimView(tone, 6, false, hooks);
        shoot(sound, QStringLiteral("tone.m4a"), "editor-trim-sound-" + language, [sound] {
            // The bars arrive later, from a worker. Once they are there the handle is moved a
            // single time, because returning true ends the waiting.
            if (sound->bars().isEmpty()) return false;
            sound->setFrom(0.8);
            return true;
        });
        auto* frames = new MomentsView(movie, true, true, hooks, 6);
        // A moment is added where the preview stands, so each needs its scrub first. The last is
        // 6.0, which is why the end frame is expected on the screen.
        for (double t : {0.5, 1.25, 2.0, 3.5, 4.75, 5.5, 6.0}) {
            frames->scrub(t);
            frames->addMoment();
        }
        shoot(
            frames, QStringLiteral("clip.mp4"), "editor-frames-" + language,
            [&] { return showsFrame(frames->preview(), atEnd, atStart); },
            [&] { expectFrame(frames->preview(), atEnd, atStart, "editor-frames-" + language); });
        auto* cuts = new MomentsView(tone, false, false, hooks, 6);
        for (double t : {1.5, 4.0}) {
            cuts->scrub(t);
            cuts->addMoment();
        }
        shoot(cuts, QStringLiteral("tone.m4a"), "editor-cuts-" + language, [cuts] { return !cuts->bars().isEmpty(); });
        // The figures are given, not read from the clip: with 100,000,000 bytes the window starts
        // from a target of 25 megabytes.
        shoot(new FitView({movie}, 100'000'000, 60, {1920, 1080}, 30, hooks), localize("Aim for a size"),
              "editor-fit-" + language);
    }
    setTurkishUI(before);

    // "Play selection" plays from the start handle and stops by itself at the end handle.
    {
        EditorWindow window(QStringLiteral("clip.mp4"));
        auto* trim = new TrimView(movie, 6, true, hooks);
        window.setView(trim);
        window.show();
        // Exposed is enough here: QTest sends the click straight to the button, and no typing
        // needs the keyboard focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        trim->setFrom(1);
        trim->setTo(1.8);
        QTest::mouseClick(trim->playButton(), Qt::LeftButton);
        // Playing has to be seen first; otherwise the next wait would succeed at once on a player
        // that never started.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return trim->player()->playbackState() == QMediaPlayer::PlayingState; }, 15000))
            << trim->player()->errorString().toStdString();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return trim->player()->playbackState() != QMediaPlayer::PlayingState; }, 15000));
        // Positions are in milliseconds and the end handle stands at 1800. The player may stop
        // slightly early or up to 300 late, but far from the clip's end at 6000.
        EXPECT_GE(trim->player()->position(), 1750);
        EXPECT_LE(trim->player()->position(), 2100);
    }

    // While the frames sheet's preview plays, its clock follows; the button says what it does.
    {
        EditorWindow window(QStringLiteral("clip.mp4"));
        auto* frames = new MomentsView(movie, true, true, hooks, 6);
        window.setView(frames);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(frames->playButton()->text(), localize("Play"));
        QTest::mouseClick(frames->playButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames->now() > 0.5; }, 15000))
            << frames->player()->errorString().toStdString();
        EXPECT_EQ(frames->playButton()->text(), localize("Pause"));
        EXPECT_EQ(frames->clock()->text(), clockTextTenths(frames->now()));
        QTest::mouseClick(frames->playButton(), Qt::LeftButton);
        // Pausing is reported through the event loop, so the button's text is waited for before
        // the moment is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames->playButton()->text() == localize("Play"); }, 5000));
        const double stopped = frames->now();
        // Events keep running during the pause, so a late position update would show up as a
        // changed moment.
        QTest::qWait(400);
        EXPECT_DOUBLE_EQ(frames->now(), stopped); // a paused player leaves the moment alone
    }

    // The video view of the media editors, playing a clip with a moving test card.
    QTemporaryDir dir;
    const QString clip = kestrove::testing::makeClip(dir.filePath(QStringLiteral("clip.mp4")),
                                                     kestrove::testing::clipWith([](kestrove::testing::ClipSpec& c) {
                                                         c.seconds = 3;
                                                         c.sound = false;
                                                     }));
    // Declared before the window and therefore destroyed after it, so the Player widget inside
    // never outlives the player it points to. The folder with the clip comes earlier still.
    QMediaPlayer player;
    player.setSource(QUrl::fromLocalFile(clip));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new Player(&player, &window);
    view->setFixedSize(592, 380);
    column->addWidget(view);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    player.play();
    // Well past the start, so that frames have been decoded, and well before the end at 3000
    // milliseconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() > 800; }, 15000)) << player.errorString().toStdString();
    player.pause();
    QTest::qWait(300);
    const QRect outer = window.frameGeometry();
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height()).toImage();
    ASSERT_TRUE(shot.save(QDir(shotFolder()).filePath(QStringLiteral("editor-player.png"))));
    // The test card's colours show in the video view, not only the window's grey.
    const QRect video = view->videoView()->geometry().translated(view->mapTo(&window, QPoint()));
    QSet<QRgb> colours;
    // The view's rectangle is in window coordinates, while the picture starts at the corner of the
    // frame. With the frame at (100, 100) and the contents at (104, 130), 4 and 30 are added.
    // Every fourth pixel each way is plenty for counting colours.
    for (int y = video.top(); y < video.bottom(); y += 4)
        for (int x = video.left(); x < video.right(); x += 4)
            colours.insert(shot.pixel(x + window.geometry().x() - outer.x(), y + window.geometry().y() - outer.y()));
    EXPECT_GT(colours.size(), 8);
}

} // namespace

TEST(EditorsOnX11, PicturesOfEveryEditorWindowInBothLanguages)
{
    // Checked first, because the same test runs in both processes; without this the child would
    // start a server and a child of its own.
    if (childrun::inChild()) {
        takePicturesOnX();
        return;
    }
    test::XServer server(true);
    ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
    QProcessEnvironment env = server.environment();
    // Makes Qt use its X11 plugin on the new server, even when the tests are started from a
    // Wayland session, whose display is taken out below.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const auto child = childrun::runChild(env);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    // An exit code of 0 is not enough: a run whose filter matches no test also ends with 0. This
    // line proves that the test ran.
    EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
    // Fifteen windows in two languages make 30 files. The picture of the bare player is checked
    // where it is saved.
    for (const char* name : {"resize", "crop", "crop-video", "annotate", "backdrop", "collage", "password-add",
                             "password-remove", "split", "pages", "trim", "trim-sound", "frames", "cuts", "fit"})
        for (const char* language : {"en", "tr"})
            EXPECT_TRUE(
                QFile::exists(QDir(shotFolder()).filePath(QStringLiteral("editor-%1-%2.png").arg(name, language))));
}
