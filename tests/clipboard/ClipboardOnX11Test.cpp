// The clipboard history and the shelf on a real X server with a window manager: another
// program (tests/helpers/ClipSource.cpp) owns the CLIPBOARD selection as any program would,
// takes pastes in its text field and takes drops. Each test runs again in a child process on
// that server (a process has one Qt platform for its life). Screenshots of the panel and the
// shelf go to the build folder's screenshots/.

#include "clipboard/Board.h"
#include "clipboard/ClipPanel.h"
#include "clipboard/ClipStore.h"
#include "clipboard/ClipView.h"
#include "clipboard/DragHandle.h"
#include "clipboard/FloatPanel.h"
#include "clipboard/FloatView.h"
#include "clipboard/FrontApp.h"
#include "core/Texts.h"
#include "platform/files/Defaults.h"
#include "platform/x11/Ewmh.h"

#include "ClipFixtures.h"
#include "platform/TestX11.h"
#include "support/ChildRun.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// Carries the temporary folder's path from the parent run, where runOnX11 sets it, to the child
// run, where home() reads it.
const char* const homeVariable = "KESTROVE_TEST_HOME";

// Has a value only in the child process. runOnX11 makes the folder afresh for each test, so a test
// may write or delete in it without touching another test's files.
QString home()
{
    return qEnvironmentVariable(homeVariable);
}

QString shotFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
}

// Waits 300 ms with the event loop running, so pending paints reach the server, then grabs window
// 0, the whole screen, with other windows in it. The result of save() is not looked at: the
// pictures are for people and decide no test.
void screenshot(const QString& name)
{
    QDir().mkpath(shotFolder());
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(shotFolder()).filePath(name));
}

// The other program, driven through its standard input.
class Source {
public:
    // Returns once the program has printed "ready", so a command sent afterwards finds it
    // listening. A constructor cannot use ASSERT, so the outcome is kept for started(), which a
    // test must check first.
    explicit Source(const QStringList& arguments = {})
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(KESTROVE_CLIP_SOURCE), arguments);
        started_ = process_.waitForStarted(10000) && waitFor(QStringLiteral("ready"));
    }
    ~Source()
    {
        // Closing the channel gives the program end of file on its standard input, a polite
        // request to end. After three seconds it is killed, and the second wait lets QProcess
        // collect it before the member is destroyed.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    bool started() const { return started_; }
    qint64 pid() const { return process_.processId(); }

    // Runs a command and waits for its "ok", keeping the event loop running: the program may
    // ask us for the clipboard meanwhile.
    bool command(const QString& line)
    {
        // The protocol is one line a command, in UTF-8, so an argument cannot hold a line break.
        process_.write(line.toUtf8() + '\n');
        return waitFor(QStringLiteral("ok"));
    }
    // Waits for a line that starts with `start` and answers it.
    std::optional<QString> lineStarting(const QString& start, int ms = 10000)
    {
        QString found;
        // Tries the lines already queued before reading more. Only the matching line is taken out;
        // others stay for a later call, so a report that arrives before its "ok" is not lost.
        // Lines read in one round are examined in the next.
        const bool seen = QTest::qWaitFor(
            [&] {
                for (qsizetype i = 0; i < lines_.size(); ++i)
                    if (lines_[i].startsWith(start)) {
                        found = lines_.takeAt(i);
                        return true;
                    }
                readLines();
                return false;
            },
            ms);
        return seen ? std::optional<QString>(found) : std::nullopt;
    }

private:
    bool waitFor(const QString& line) { return lineStarting(line).has_value(); }
    // Reads whole lines only; half a line stays in the QProcess until its end arrives. chopped(1)
    // drops the newline.
    void readLines()
    {
        while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).chopped(1);
    }

    QProcess process_;
    QStringList lines_;
    bool started_ = false;
};

// Blocks without running our event loop, so our windows handle the keys and clicks only
// afterwards, which is why the tests follow it with qWaitFor. It gives false also when xdotool
// cannot start.
bool xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// Waits with the event loop running until the store has `count` clips.
bool clipsReach(ClipStore& store, qsizetype count)
{
    return QTest::qWaitFor(
        [&] {
            // Looks at the clipboard itself in each round. The count must match exactly: a copy
            // that made two clips runs into the timeout just as one that made none. Waiting for
            // pending pictures too means a picture's file can be read afterwards.
            store.checkPasteboard();
            return store.clips().size() == count && store.picturesPending() == 0;
        },
        10000);
}

// Runs the current test again on an X server with openbox, with a desktop entry for the other
// program in a data folder of its own.
void runOnX11()
{
    // The ASSERTs below leave only this function, which is enough because the tests return its
    // call directly.
    test::XServer server;
    ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
    // openbox of our own, given longer to start than the shared helper waits: on a machine busy
    // with the other tests it can take more than ten seconds.
    QProcess openbox;
    openbox.setProcessEnvironment(server.environment());
    openbox.setStandardOutputFile(QProcess::nullDevice());
    openbox.setStandardErrorFile(QProcess::nullDevice());
    openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(openbox.waitForStarted(10000)) << "openbox is not installed";
    // A started process does not yet manage windows, and focus changes need a manager, so this
    // waits until the server reports one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.windowManagerRuns(); }, 60000)) << "openbox did not start";
    // Declared after the server and the process, so it runs before either is destroyed: openbox
    // ends while its X server is still there.
    const auto stopOpenbox = qScopeGuard([&] {
        openbox.terminate();
        if (!openbox.waitForFinished(3000)) openbox.kill();
        openbox.waitForFinished(3000);
    });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString applications = folder.filePath(QStringLiteral("data/applications"));
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/kestrove-clip-source.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // StartupWMClass links the window's class to this entry, so the app is called "Clip Source"
    // and not by its class. Name[tr] is what the first test expects once the interface is Turkish.
    entry.write("[Desktop Entry]\nType=Application\nName=Clip Source\nName[tr]=Kopya Kaynağı\n"
                "Exec=kestrove-clip-source-launcher %U\nStartupWMClass=kestrove_clip_source\n");
    entry.close();
    QProcessEnvironment env = server.environment();
    // Makes the child use Qt's X11 platform whatever the parent runs on. Taking WAYLAND_DISPLAY
    // out below keeps the desktop's own session away from it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The desktop entry was written to "applications" below this folder, the place where the XDG
    // rules look for a user's own entries.
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share")); // the MIME database
    env.insert(QString::fromLatin1(homeVariable), folder.path());
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // GLib sets this for programs started from a desktop entry. Inherited, it would describe
    // whatever started the test run.
    env.remove(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"));
    const auto child = childrun::runChild(env, 240000);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    // Exit code 0 is not enough: googletest also ends with 0 when its filter matched no test. The
    // line in the output proves that exactly one ran and passed.
    EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
}

// Joins the bytes of all files below the folder, so one search covers the store's whole disk
// content whatever its files are called. Hidden files have to be asked for, as QDirIterator leaves
// them out otherwise.
QByteArray everythingUnder(const QString& folder)
{
    QByteArray all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) all += file.readAll();
    }
    return all;
}

} // namespace

TEST(ClipboardOnX11, CopiesOfAnotherProgramBecomeClips)
{
    // The first pass, in the parent, only starts the server and the child. Everything below runs
    // in the child.
    if (!childrun::inChild()) return runOnX11();
    setTurkishUI(false);
    Source source;
    ASSERT_TRUE(source.started());
    // The other program must be in front before it copies, because the clips are expected to carry
    // the front app's name.
    ASSERT_TRUE(source.command(QStringLiteral("focus")));
    ASSERT_TRUE(QTest::qWaitFor([] { return frontAppName() == QStringLiteral("Clip Source"); }, 10000))
        << frontAppName().value_or(QStringLiteral("(none)")).toStdString();

    SystemBoard board;
    platform::MemoryDefaults defaults;
    // Set before the store is built, so the store starts with the clipboard history switched on.
    defaults.setValue(QStringLiteral("clipboardOn"), true);
    const QString folder = home() + QStringLiteral("/Kestrove/Clipboard");
    ClipStore store(folder, board, defaults);
    store.frontApp = frontAppName;

    struct Case {
        QString command;
        Clip::Kind kind;
        QString text;
    };
    // The first path has a space in it to show that it arrives whole. The command separates the
    // paths with a tab, the clip's text with a line break.
    const QString a = home() + QStringLiteral("/a b.txt"), b = home() + QStringLiteral("/c.pdf");
    const Case cases[] = {
        {QStringLiteral("text hello world"), Clip::Kind::text, QStringLiteral("hello world")},
        {QStringLiteral("text https://example.org/x"), Clip::Kind::link, QStringLiteral("https://example.org/x")},
        {QStringLiteral("text #FF6B52"), Clip::Kind::colour, QStringLiteral("#FF6B52")},
        {QStringLiteral("files ") + a + QLatin1Char('\t') + b, Clip::Kind::files, a + QLatin1Char('\n') + b},
    };
    qsizetype count = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(source.command(c.command));
        // Waiting for exactly one more clip after each copy keeps the cases apart, and the newest
        // clip is at index 0, where the checks below look.
        ASSERT_TRUE(clipsReach(store, ++count)) << c.command.toStdString();
        EXPECT_EQ(store.clips()[0].kind, c.kind) << c.command.toStdString();
        EXPECT_EQ(store.clips()[0].text, c.text);
        EXPECT_EQ(store.clips()[0].app, QStringLiteral("Clip Source"));
    }

    const QByteArray png = kestrove::testing::pngOf({64, 48}, QColor(30, 140, 220));
    QFile pngFile(home() + QStringLiteral("/picture.png"));
    ASSERT_TRUE(pngFile.open(QIODevice::WriteOnly));
    pngFile.write(png);
    pngFile.close();
    ASSERT_TRUE(source.command(QStringLiteral("png ") + pngFile.fileName()));
    ASSERT_TRUE(clipsReach(store, ++count));
    const Clip picture = store.clips()[0];
    EXPECT_EQ(picture.kind, Clip::Kind::image);
    QFile stored(store.picturePath(picture));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The stored file must equal the copied PNG byte for byte; a picture decoded and encoded again
    // could look the same and still fail here.
    EXPECT_EQ(stored.readAll(), png);

    // A password marked secret is never kept, and nothing of it reaches the disk.
    ASSERT_TRUE(source.command(QStringLiteral("secret hunter2-Xq9")));
    ASSERT_TRUE(source.command(QStringLiteral("text after the secret")));
    // Four cases and the picture made five clips, so this waits for six. Had the secret become a
    // clip as well, there would be seven and the wait would fail.
    ASSERT_TRUE(clipsReach(store, ++count));
    for (const Clip& clip : store.clips()) EXPECT_FALSE(clip.text.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(everythingUnder(folder).contains("hunter2-Xq9"));

    // Copied back, the other program pastes it, and it is no new clip.
    const Clip hello = store.clips().last();
    // The clip is the oldest, "hello world", at the end of the list. It was taken as a copy
    // because copying back moves it to the front, which the id check below confirms.
    ASSERT_FALSE(store.copyBack(hello));
    // While the other program reads the clipboard, this process owns it and has to answer, which
    // works because command() keeps the event loop running.
    ASSERT_TRUE(source.command(QStringLiteral("read")));
    EXPECT_EQ(source.lineStarting(QStringLiteral("clipboard ")), QStringLiteral("clipboard hello world"));
    // Gives our own clipboard change time to come round, then looks once more. The count must
    // still be six: what the store put there itself is not recorded again.
    QTest::qWait(200);
    store.checkPasteboard();
    EXPECT_EQ(store.clips().size(), count);
    EXPECT_EQ(store.clips()[0].id, hello.id);

    // The entry's Turkish name in Turkish.
    setTurkishUI(true);
    EXPECT_EQ(frontAppName(), QStringLiteral("Kopya Kaynağı"));
    setTurkishUI(false);
}

TEST(ClipboardOnX11, WithoutADesktopEntryTheWindowClassNamesTheApp)
{
    if (!childrun::inChild()) return runOnX11();
    // Removed before the other program starts, so its window finds no entry to take a name from.
    // The name expected below is then the window's class as it stands.
    ASSERT_TRUE(QFile::remove(home() + QStringLiteral("/data/applications/kestrove-clip-source.desktop")));
    Source source;
    ASSERT_TRUE(source.started());
    ASSERT_TRUE(source.command(QStringLiteral("focus")));
    EXPECT_TRUE(QTest::qWaitFor([] { return frontAppName() == QStringLiteral("kestrove_clip_source"); }, 10000))
        << frontAppName().value_or(QStringLiteral("(none)")).toStdString();
}

// The panel as the user meets it: typed into, Return copies back, the keyboard goes back to
// the program they were in, whose Ctrl+V pastes the clip; Escape and a click outside close it.
TEST(ClipboardOnX11, PanelTakesTheKeyboardAndGivesItBack)
{
    if (!childrun::inChild()) return runOnX11();
    setTurkishUI(false);
    Source source;
    ASSERT_TRUE(source.started());
    ASSERT_TRUE(source.command(QStringLiteral("focus")));
    ASSERT_TRUE(QTest::qWaitFor([] { return frontAppName() == QStringLiteral("Clip Source"); }, 10000));
    // Remembered as a window and not as a name, so the test can later tell that the keyboard went
    // back to this very window.
    const std::optional<quint32> sourceWindow = platform::activeWindow();
    ASSERT_TRUE(sourceWindow);

    SystemBoard board;
    platform::MemoryDefaults defaults;
    defaults.setValue(QStringLiteral("clipboardOn"), true);
    ClipStore store(home() + QStringLiteral("/Kestrove/Clipboard"), board, defaults);
    store.frontApp = frontAppName;
    QImage photo(240, 160, QImage::Format_RGB32);
    photo.fill(QColor(230, 120, 70));
    ASSERT_TRUE(photo.save(home() + QStringLiteral("/photo.png")));
    const QStringList copies{QStringLiteral("text alpha one"),
                             QStringLiteral("png ") + home() + QStringLiteral("/photo.png"),
                             QStringLiteral("files ") + home() + QStringLiteral("/photo.png"),
                             QStringLiteral("text #3A7BD5"),
                             QStringLiteral("text https://example.org/page"),
                             QStringLiteral("text beta two")};
    for (const QString& copy : copies) {
        ASSERT_TRUE(source.command(copy));
        // The size is read before the wait begins, so each copy must add exactly one clip. The
        // same photo is copied once as picture data and once as a file, and both count.
        ASSERT_TRUE(clipsReach(store, store.clips().size() + 1)) << copy.toStdString();
    }

    ClipPanel panel(store);
    QSignalSpy copied(&panel, &ClipPanel::copied);
    // The panel opens relative to the pointer, so the pointer is put in a known place first. From
    // (700, 420) the corner is expected 210 to the left and 260 above, at (490, 160).
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("420")}));
    QTest::qWait(100);
    panel.showNearPointer();
    // Being visible is not enough: keys from the X server go to the active window, and typing
    // before that would land in the other program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible() && panel.isActiveWindow(); }, 5000));
    EXPECT_EQ(panel.frameGeometry().topLeft(), QPoint(700 - 210, 420 - 260));
    QTest::qWait(500); // the picture's thumbnail
    screenshot(QStringLiteral("clipboard-panel-en.png"));

    // Typed on the X server's keyboard: it reaches the panel's search field.
    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("beta")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.view()->searchField()->text() == QStringLiteral("beta"); }, 5000));
    // Of the six clips only "beta two" contains the typed word, so Return below has one clip to
    // choose.
    EXPECT_EQ(panel.view()->visibleClips().size(), 1);
    screenshot(QStringLiteral("clipboard-panel-search-en.png"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return copied.size() == 1; }, 5000));
    EXPECT_FALSE(panel.isVisible());
    // Ctrl+V goes to whichever window has the keyboard, so the paste has to wait until the other
    // program's window is active again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform::activeWindow() == sourceWindow; }, 5000));
    QTest::qWait(200);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_EQ(source.lineStarting(QStringLiteral("field ")), QStringLiteral("field beta two"));

    panel.showNearPointer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isActiveWindow(); }, 5000));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 5000));

    panel.showNearPointer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 5000));
    // Moves and clicks in one xdotool call, far to the lower right of the panel, which still opens
    // around (700, 420).
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("780"),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 5000));
    // Once closed, the panel must have stopped watching for presses elsewhere.
    EXPECT_FALSE(panel.watchingPresses());

    setTurkishUI(true);
    // The click outside left the pointer at (1200, 780); moving it back puts the Turkish panel
    // where the English one was.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("420")}));
    panel.showNearPointer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 5000));
    screenshot(QStringLiteral("clipboard-panel-tr.png"));
    panel.dismiss();
    setTurkishUI(false);
}

// The shelf: files put on it show, a file dragged out lands in another program as its URL.
TEST(ClipboardOnX11, ShelfShowsFilesAndDragsThemOut)
{
    if (!childrun::inChild()) return runOnX11();
    setTurkishUI(false);
    Source source;
    ASSERT_TRUE(source.started());
    QList<QUrl> urls;
    for (const char* name : {"holiday.png", "notes.txt", "report.pdf", "sketch.png"}) {
        const QString path = home() + QLatin1Char('/') + QString::fromLatin1(name);
        if (QString::fromLatin1(name).endsWith(QLatin1String(".png"))) {
            QImage image(300, 200, QImage::Format_RGB32);
            // Two colours, orange for the name with h and green for the other, so the two
            // thumbnails can be told apart in the screenshots.
            image.fill(QString::fromLatin1(name).startsWith(QLatin1Char('h')) ? QColor(240, 140, 60)
                                                                              : QColor(60, 160, 110));
            ASSERT_TRUE(image.save(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("text");
        }
        urls << QUrl::fromLocalFile(path);
    }
    FloatPanel shelf;
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("800"), QStringLiteral("400")}));
    QTest::qWait(100);
    shelf.addFiles(urls);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelf.isVisible(); }, 5000));
    // The shelf opens 20 to the right of the pointer and centred on its height: 800 + 20 = 820,
    // and 400 less half of 206 is 297.
    EXPECT_EQ(shelf.geometry().topLeft(), QPoint(820, 400 - 103));
    QTest::qWait(800); // the thumbnails
    screenshot(QStringLiteral("shelf-stack-en.png"));

    // Dragged from the stack into the other program's window, as one gesture.
    const QPoint from = shelf.view().stackHandle()->mapToGlobal(shelf.view().stackHandle()->rect().center());
    // Started here and not through xdotool(), which would block: the drag runs in this process and
    // needs its event loop while the mouse moves. The first move of 20 pixels turns the press into
    // a drag, the pauses let both programs follow, and the button is released over the other
    // program's window.
    QProcess drag;
    drag.start(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(from.x()),   QString::number(from.y()),
                QStringLiteral("mousedown"), QStringLiteral("1"),         QStringLiteral("sleep"),
                QStringLiteral("0.2"),       QStringLiteral("mousemove"), QString::number(from.x() - 20),
                QString::number(from.y()),   QStringLiteral("sleep"),     QStringLiteral("0.2"),
                QStringLiteral("mousemove"), QStringLiteral("300"),       QStringLiteral("150"),
                QStringLiteral("sleep"),     QStringLiteral("0.3"),       QStringLiteral("mousemove"),
                QStringLiteral("190"),       QStringLiteral("140"),       QStringLiteral("sleep"),
                QStringLiteral("0.3"),       QStringLiteral("mouseup"),   QStringLiteral("1")});
    // This wait is also what runs the event loop that carries the drag.
    const std::optional<QString> dropped = source.lineStarting(QStringLiteral("dropped "), 15000);
    drag.waitForFinished(5000);
    ASSERT_TRUE(dropped);
    QStringList expected;
    for (const QUrl& url : urls) expected << url.toString();
    // One drag on the stack takes all four files, in the order they were added.
    EXPECT_EQ(*dropped, QStringLiteral("dropped ") + expected.join(QLatin1Char(' ')));
    EXPECT_EQ(shelf.model().files().size(), 4); // a drag-out keeps the shelf as it is

    // The grid, in both languages.
    DragHandle* stack = shelf.view().stackHandle();
    // A press and release without movement opens the grid, where the same handle dragged above
    // gave the files away.
    QTest::mouseClick(stack, Qt::LeftButton, {}, stack->rect().center());
    ASSERT_TRUE(shelf.model().isOpen());
    QTest::qWait(800);
    screenshot(QStringLiteral("shelf-grid-en.png"));
    setTurkishUI(true);
    ASSERT_TRUE(QFile::remove(urls[1].toLocalFile()));
    // An add with nothing in it still drops files that are gone from the disk, here notes.txt.
    shelf.addFiles({});
    EXPECT_EQ(shelf.model().files().size(), 3); // the missing file went
    FloatPanel turkish;
    // A second shelf, so that the closed stack is shown in Turkish too. Indexes 0, 2 and 3 leave
    // out the file deleted above.
    turkish.addFiles(urls.mid(0, 1) + urls.mid(2));
    QTest::qWait(800);
    screenshot(QStringLiteral("shelf-tr.png"));
    setTurkishUI(false);
}
