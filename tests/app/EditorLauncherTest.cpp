/*
 * Checks that a drop opens the right editor window, or shows a card that says why it can't. The
 * fixture's open() hands openEditor a window list, a fake card, a pointer position and a callback
 * that collects the jobs the editors produce, and the tests then look at what each of them
 * received. Picture, PDF and housekeeping editors have their outcome when the call returns, while
 * the media kinds finish later, so those tests run the event loop before checking. The first two
 * tests cover refusals and titles alone, without windows.
 */
#include "app/EditorLauncher.h"

#include "ShellFakes.h"
#include "editors/EditorWindow.h"
#include "editors/PasswordView.h"
#include "editors/ResizeView.h"
#include "editors/TrimView.h"
#include "support/English.h"
#include "support/MediaClips.h"
#include "tools/PdfPages.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

using K = Action::Kind;

TEST(EditorRefusal, OneFileEditorsAndTheCollageSayWhy)
{
    const QString one = QStringLiteral("Drop one file at a time for this");
    const QString collage = QStringLiteral("Drop two or more pictures for a collage");
    struct Case {
        K kind;
        int files;
        std::optional<QString> refusal;
    };
    // Two files are enough for the one-file kinds to refuse, and one is enough to pass. The
    // collage is the reverse: it refuses one and accepts two.
    std::vector<Case> cases;
    for (K kind : {K::crop, K::trim, K::splitPDF, K::shareSafely, K::sign, K::rename, K::organize, K::uninstall,
                   K::annotate, K::organizePDF, K::cutMedia, K::cropVideo, K::frames, K::info}) {
        cases.push_back({kind, 2, one});
        cases.push_back({kind, 1, std::nullopt});
    }
    for (K kind : {K::resize, K::password, K::backdrop, K::fitVideo}) cases.push_back({kind, 5, std::nullopt});
    cases.push_back({K::collage, 1, collage});
    cases.push_back({K::collage, 2, std::nullopt});
    // The language is a setting outside this test, so the old value is kept and put back once the
    // English texts have been compared.
    const bool before = turkishUI();
    setTurkishUI(false);
    for (const Case& c : cases)
        EXPECT_EQ(editorRefusal(Action(c.kind), c.files), c.refusal) << int(c.kind) << " " << c.files;
    setTurkishUI(before);
}

TEST(EditorTitle, FixedTitlesOrTheFileName)
{
    const bool before = turkishUI();
    setTurkishUI(false);
    const QString file = QStringLiteral("/home/u/Holiday photo.JPG");
    const std::pair<K, const char*> cases[] = {
        {K::crop, "Holiday photo.JPG"},
        {K::annotate, "Holiday photo.JPG"},
        {K::cropVideo, "Holiday photo.JPG"},
        {K::resize, "Resize"},
        {K::backdrop, "Add a background"},
        {K::collage, "Collage"},
        {K::info, "File info"},
        {K::rename, "Rename"},
        {K::fitVideo, "Aim for a size"},
    };
    for (const auto& [kind, title] : cases) EXPECT_EQ(editorTitle(Action(kind), file), QString::fromUtf8(title));
    setTurkishUI(true);
    EXPECT_EQ(editorTitle(Action(K::crop), file), QStringLiteral("Holiday photo.JPG")); // names are never translated
    // Only a difference from the English title is required, so the translation can be reworded
    // without touching this test.
    EXPECT_NE(editorTitle(Action(K::resize), file), QStringLiteral("Resize"));
    setTurkishUI(before);
}

class EditorLauncherTest : public EnglishInterface {
protected:
    void SetUp() override
    {
        EnglishInterface::SetUp();
        ASSERT_TRUE(root.isValid());
    }

    QString picture(const QString& name, QSize size = {64, 48})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = root.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QString emptyFolder()
    {
        const QString folder = root.filePath("empty");
        QDir().mkpath(folder);
        return folder;
    }

    // These kinds answer after openEditor has returned. A kind that answers late but isn't listed
    // here would be checked too soon.
    static bool isMedia(K kind)
    {
        return kind == K::trim || kind == K::cutMedia || kind == K::frames || kind == K::cropVideo ||
               kind == K::fitVideo;
    }

    // A media editor opens once its file is read; a card comes instead when it can't be.
    void waitForWindowOrCard(qsizetype windowsBefore)
    {
        // qWaitFor runs the event loop, which the late result needs in order to arrive. It stops
        // at the first new window or card, so the card must be cleared and the windows counted
        // before the editor is opened.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return windows.windows().size() > windowsBefore || !card.shown.isEmpty(); }, 20000));
    }

    bool open(K kind, const QStringList& files)
    {
        return openEditor(windows, card, pointer, Action(kind), files, [this](EditorWork work) { works << work; });
    }

    QTemporaryDir root;
    Log log;
    FakeCard card{log};
    // Declared before windows, whose callback appends to it, so the list outlives that callback.
    // In the same way log stands before card, which is built from it.
    QList<QWidget*> fronted;
    EditorWindows windows{[this](QWidget& window) { fronted << &window; }};
    QPoint pointer{100, 100};
    QList<EditorWork> works;
};

TEST_F(EditorLauncherTest, RefusalsAndLoadErrorsShowACardAndOpenNothing)
{
    const QString a = picture("a.png"), b = picture("b.png");
    const QString broken = root.filePath("broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no picture");
    f.close();

    struct Case {
        K kind;
        QStringList files;
        const char* card;
    };
    // One unreadable picture refuses the whole drop, whether it comes first, as for the backdrop,
    // or in the middle, as for the collage. The other cases give a kind too many files, too few,
    // or one it can't use.
    const Case cases[] = {
        {K::crop, {a, b}, "Drop one file at a time for this"},
        {K::annotate, {a, b}, "Drop one file at a time for this"},
        {K::collage, {a}, "Drop two or more pictures for a collage"},
        {K::collage, {a, broken, b}, "This file can't be read"},
        {K::crop, {broken}, "This file can't be read"},
        {K::backdrop, {broken, a}, "This file can't be read"},
        {K::cropVideo, {a}, "This file can't be read"}, // a picture has no duration
        {K::info, {a, b}, "Drop one file at a time for this"},
        {K::rename, {a, b}, "Drop one file at a time for this"},
        {K::sign, {a}, "This file can't be read"}, // not a PDF
        {K::shareSafely, {broken}, "This file can't be read"},
        {K::uninstall, {a}, "This app can't be identified"},
        {K::organize, {emptyFolder()}, "Nothing to organize here"},
    };
    for (const Case& c : cases) {
        card.shown.clear();
        // True comes back even though a card is shown, so the return value doesn't tell whether a
        // window opened.
        EXPECT_TRUE(open(c.kind, c.files));
        if (isMedia(c.kind)) waitForWindowOrCard(0);
        // Fatal, because last() needs an entry. Asking for exactly one also rules out a second
        // card for the same drop.
        ASSERT_EQ(card.shown.size(), 1) << int(c.kind);
        EXPECT_EQ(card.last().title, QString::fromUtf8(c.card));
        EXPECT_TRUE(card.last().isError);
    }
    EXPECT_TRUE(windows.windows().isEmpty());
    EXPECT_TRUE(works.isEmpty());
}

TEST_F(EditorLauncherTest, EmptyDropsDoNothingHere)
{
    EXPECT_TRUE(open(K::crop, {})); // nothing at all
    EXPECT_TRUE(card.shown.isEmpty());
    EXPECT_TRUE(windows.windows().isEmpty());
}

TEST_F(EditorLauncherTest, PdfAndMediaWindowsOpenWithTheirTitlesOrSayWhyNot)
{
    JobContext ctx;
    ctx.temporaryFolder = root.filePath("tmp");
    QDir().mkpath(ctx.temporaryFolder);
    const QString plain = root.filePath("plain.pdf");
    {
        // The painter is destroyed before the writer, and both are gone at the closing brace, so
        // the two-page PDF is complete before lockPDF reads it.
        QPdfWriter writer(plain);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("one"));
        writer.newPage();
        painter.drawText(QPointF(100, 100), QStringLiteral("two"));
    }
    const QString locked = lockPDF(ctx, plain, QStringLiteral("pw"));
    // The three clips are one second of video, a sound without a picture, and a tenth of a second,
    // which the trim case below expects to be refused.
    const QString clip = makeClip(root.filePath("clip.mp4"), clipWith([](ClipSpec& c) { c.seconds = 1; }));
    const QString tone = makeClip(root.filePath("tone.m4a"), clipWith([](ClipSpec& c) { c.picture = false; }));
    const QString blip = makeClip(root.filePath("blip.mp4"), clipWith([](ClipSpec& c) { c.seconds = 0.1; }));
    const QString a = picture("a.png");

    struct Case {
        K kind;
        QString file;
        const char* title; // or the card's text when no window opens
        bool opens;
    };
    // The order matters, because windows stay open from case to case and are looked up by position
    // afterwards. For the password kind the file decides the title: a locked PDF gives the
    // removing form, an open PDF or a picture the adding one.
    const Case cases[] = {
        {K::password, plain, "Add a password", true},
        {K::password, locked, "Remove password", true},
        {K::password, a, "Add a password", true},
        {K::splitPDF, plain, "plain.pdf", true},
        {K::splitPDF, locked, "This PDF is locked", false},
        {K::organizePDF, plain, "plain.pdf", true},
        {K::organizePDF, a, "This file can't be read", false},
        {K::trim, clip, "clip.mp4", true},
        {K::trim, tone, "tone.m4a", true},
        {K::trim, blip, "This file can't be read", false},
        {K::frames, clip, "clip.mp4", true},
        {K::cutMedia, tone, "tone.m4a", true},
        {K::cutMedia, a, "This file can't be read", false},
        {K::fitVideo, clip, "Aim for a size", true},
        {K::fitVideo, tone, "This file can't be read", false},
    };
    for (const Case& c : cases) {
        card.shown.clear();
        // Earlier windows are still open, so each case is measured against the count just before
        // it.
        const qsizetype before = windows.windows().size();
        EXPECT_TRUE(open(c.kind, {c.file}));
        if (isMedia(c.kind)) {
            // Read on a worker: nothing has happened yet when the call returns.
            EXPECT_EQ(windows.windows().size(), before) << int(c.kind) << " " << c.file.toStdString();
            EXPECT_TRUE(card.shown.isEmpty());
            waitForWindowOrCard(before);
        }
        if (c.opens) {
            ASSERT_EQ(windows.windows().size(), before + 1) << int(c.kind) << " " << c.file.toStdString();
            EXPECT_EQ(windows.windows().last()->windowTitle(), QString::fromUtf8(c.title));
            EXPECT_TRUE(card.shown.isEmpty());
        } else {
            EXPECT_EQ(windows.windows().size(), before) << int(c.kind);
            ASSERT_EQ(card.shown.size(), 1) << int(c.kind) << " " << c.file.toStdString();
            EXPECT_EQ(card.last().title, QString::fromUtf8(c.title));
        }
    }
    // Positions count only the cases that opened a window: 0 to 2 are the passwords, 3 and 4 the
    // PDF editors, 5 the clip and 6 the sound. Another opening case placed ahead of these would
    // shift them.
    auto* trim = qobject_cast<TrimView*>(windows.windows()[5]->view());
    ASSERT_NE(trim, nullptr);
    EXPECT_TRUE(trim->isVideo());
    EXPECT_NEAR(trim->duration(), 1, 0.05);
    auto* sound = qobject_cast<TrimView*>(windows.windows()[6]->view());
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->isVideo());
    auto* removing = qobject_cast<PasswordView*>(windows.windows()[1]->view());
    ASSERT_NE(removing, nullptr);
    EXPECT_TRUE(removing->unlocking());
}

TEST_F(EditorLauncherTest, HousekeepingAndPrivacyWindowsOpenWithTheirTitles)
{
    const QString a = picture("a.png");
    ASSERT_TRUE(open(K::info, {a}));
    ASSERT_TRUE(open(K::rename, {a}));
    // The folder already holds a.png, so there is something to organize; an empty folder would
    // bring a card instead of a window.
    ASSERT_TRUE(open(K::organize, {root.path()}));
    ASSERT_TRUE(open(K::shareSafely, {a}));
    ASSERT_EQ(windows.windows().size(), 4);
    EXPECT_EQ(windows.windows()[0]->windowTitle(), QStringLiteral("File info"));
    EXPECT_EQ(windows.windows()[1]->windowTitle(), QStringLiteral("Rename"));
    EXPECT_EQ(windows.windows()[2]->windowTitle(), QStringLiteral("Organize ") + QFileInfo(root.path()).fileName());
    EXPECT_EQ(windows.windows()[3]->windowTitle(), QStringLiteral("a.png"));
    EXPECT_TRUE(card.shown.isEmpty());
}

TEST_F(EditorLauncherTest, OneWindowForAllPicturesCentredAndBroughtToTheFront)
{
    // The pictures differ in size, and the text expected below, 1500 × 1000, is half of the first
    // one's 3000 × 2000.
    ASSERT_TRUE(open(K::resize, {picture("a.png", {3000, 2000}), picture("b.png")}));
    ASSERT_EQ(windows.windows().size(), 1);
    EditorWindow* window = windows.windows().first();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Resize"));
    EXPECT_EQ(fronted, QList<QWidget*>({window}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), ResizeView::kWidth);
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // availableGeometry leaves out panels and docks, so the window has to be centred in the usable
    // part of the screen under the pointer. Two pixels of slack absorb the halving of odd sizes.
    const QRect screen = QGuiApplication::screenAt(pointer)->availableGeometry();
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 2)
        << window->geometry().x() << "," << window->geometry().y() << " " << window->width() << "x" << window->height()
        << " in " << screen.width() << "x" << screen.height();
    auto* view = qobject_cast<ResizeView*>(window->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->newSizeText(), QStringLiteral("1500 × 1000"));

    // A second crop window for the same file opens beside the first.
    const QString photo = picture("c.png", {400, 300});
    ASSERT_TRUE(open(K::crop, {photo}));
    ASSERT_TRUE(open(K::crop, {photo}));
    EXPECT_EQ(windows.windows().size(), 3);
    EXPECT_EQ(windows.windows().last()->windowTitle(), QStringLiteral("c.png"));
}

TEST_F(EditorLauncherTest, AClosedWindowIsLetGoOnTheNextTurnAndItsJobLivesOn)
{
    const QString photo = picture("p.png", {80, 60});
    ASSERT_TRUE(open(K::crop, {photo}));
    EditorWindow* window = windows.windows().first();
    // QPointer becomes null when the window is deleted, whereas the raw pointer would dangle.
    QPointer<EditorWindow> watched(window);
    auto* save = window->findChild<EditorButtons*>()->saveButton();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(windows.windows().size(), 1); // still held during this turn
    // The spy is attached after the click and still catches the signal, because the window is
    // released on a later turn of the event loop, which wait() runs.
    QSignalSpy released(&windows, &EditorWindows::released);
    ASSERT_TRUE(released.wait(2000));
    EXPECT_TRUE(windows.windows().isEmpty());
    (void)QTest::qWaitFor([&] { return watched.isNull(); }, 5000);
    // Deletion may come later than the release from the list, so it is waited for separately. If
    // the window still existed, running the job below would not prove that it can do without it.
    ASSERT_TRUE(watched.isNull());

    JobContext ctx;
    ctx.temporaryFolder = root.filePath("tmp");
    ctx.downloadsFolder = root.filePath("Downloads");
    QDir().mkpath(ctx.temporaryFolder);
    ASSERT_EQ(works.size(), 1);
    // The job runs with the window already deleted, so it has to carry what it needs, such as the
    // path and the crop.
    const JobResult result = works.first()(ctx);
    ASSERT_EQ(result.outputs.size(), 1) << result.failures.join("; ").toStdString();
    EXPECT_EQ(QFileInfo(result.outputs.first()).fileName(), QStringLiteral("p cropped.png"));
}

TEST_F(EditorLauncherTest, AVideoOpensTheCropOnItsFirstFrameWithoutStraightening)
{
    const QString clip = makeClip(root.filePath("clip.mp4"), clipWith([](ClipSpec& c) {
                                      c.seconds = 1;
                                      c.sound = false;
                                  }));
    ASSERT_TRUE(open(K::cropVideo, {clip}));
    waitForWindowOrCard(0);
    ASSERT_EQ(windows.windows().size(), 1);
    EXPECT_EQ(windows.windows().first()->windowTitle(), QStringLiteral("clip.mp4"));
    // Straightening is set with a slider, so finding none in the whole window shows that it isn't
    // offered here.
    EXPECT_EQ(windows.windows().first()->findChild<QSlider*>(), nullptr);

    const QString blip = makeClip(root.filePath("blip.mp4"), clipWith([](ClipSpec& c) { c.seconds = 0.1; }));
    EXPECT_TRUE(open(K::cropVideo, {blip}));
    // The first window is still open, so the wait starts from 1; with 0 it would end at once,
    // before the card has come.
    waitForWindowOrCard(1);
    EXPECT_EQ(card.last().title, QStringLiteral("This file can't be read"));
    EXPECT_EQ(windows.windows().size(), 1);
}

} // namespace
