// How quickly the crop and annotate windows open on a 24-megapixel photo, how long a frame
// takes while a crop corner or a pen stroke is dragged, and how much memory an open annotate
// window holds. Runs on the offscreen platform; prints one line per figure.
//
//   bench_editors            all timings (five openings of each window, 300 dragged frames)
//   bench_editors memory P   the peak memory of a process that opens one annotate window on P
//   bench_editors pages      a 300-page PDF in the organizer: opening, first thumbnails, the
//                            longest wait while it is scrolled through, peak memory
//   bench_editors trim       a one-minute 1080p clip dropped on trim: until the window is shown,
//                            the preview can play, and the filmstrip has come

#include "app/EditorLauncher.h"
#include "editors/AnnotateView.h"
#include "editors/CropView.h"
#include "editors/EditorWindow.h"
#include "editors/PageGrid.h"
#include "editors/PagesView.h"
#include "editors/TrimView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrove;

namespace {

// Titles of cards go to stderr, apart from the figures on stdout; the rest of a card's content is
// dropped.
struct NoCard final : CardPort {
    void showCard(const CardContent& content) override
    {
        std::fprintf(stderr, "card: %s\n", qPrintable(content.title));
    }
    void hideCard() override {}
};

// The picture is the same in every run, so figures can be compared. The file lies inside `dir` and
// is deleted with it, so the caller must keep `dir` alive for as long as the photo is opened.
QString makePhoto(const QTemporaryDir& dir)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 6000, 4000);
    g.setColorAt(0, QColor(250, 140, 70));
    g.setColorAt(1, QColor(60, 90, 210));
    p.fillRect(image.rect(), g);
    // Multiplying by large primes and taking the remainder scatters the squares without a random
    // generator: square 1 lands at (1919, 729), square 2 at (3838, 1458).
    for (int i = 0; i < 400; ++i)
        p.fillRect((i * 7919) % 6000, (i * 104729) % 4000, 60, 60, QColor::fromHsv(i % 360, 200, 220));
    p.end();
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    image.save(path, "JPEG", 90);
    return path;
}

// Takes a copy, so the caller's list keeps its order and its front is still the first run. The
// list must not be empty; of an even number of values the upper middle one is returned, such as
// index 2 of 4.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The kernel's high-water mark of this process's resident memory, in kB, or -1 if it can't be
// read. It never falls, so a later reading shows growth only where it exceeds every earlier peak.
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // Files under /proc report a size of 0, so the text is read whole and then split. In a line
    // like "VmHWM:   123456 kB", mid(6) cuts the label and the first word left is the number.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// openEditor up to the end of the window's first complete paint.
double openToFirstFrame(EditorWindows& windows, NoCard& card, Action::Kind kind, const QString& photo)
{
    QElapsedTimer clock;
    clock.start();
    openEditor(windows, card, {400, 300}, Action(kind), {photo}, [](EditorWork) {});
    // Crop and annotate windows are expected in the list as soon as openEditor returns; trim's
    // comes later, which is why benchTrim waits for it.
    EditorWindow* window = windows.windows().last();
    // grab() paints the whole window at once, without waiting for the event loop to deliver a
    // paint event.
    const QPixmap frame = window->grab();
    const double ms = clock.nsecsElapsed() / 1e6;
    // Closing comes after the clock was read, and its events are handled here so that they don't
    // fall into the next opening's time.
    window->close();
    QCoreApplication::processEvents();
    return ms;
}

// Delivers the event directly and returns once the widget has handled it, so the time around it
// covers that work. `at` is in the widget's own coordinates. On release the set of held buttons is
// already empty, as Qt reports it for a real mouse.
void send(QWidget* widget, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The mean time of one pointer move and the repaint it causes, over `frames` moves.
double dragFrames(QWidget* surface, QPointF from, QPointF step, int frames)
{
    // The press and a first render stay outside the clock, so one-time work at the start of a drag
    // doesn't weigh on the mean.
    QImage target(surface->size(), QImage::Format_ARGB32_Premultiplied);
    send(surface, QEvent::MouseButtonPress, from);
    surface->render(&target);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= frames; ++i) {
        // The pointer goes up to 99 steps out and then jumps back to the start, so a long drag
        // stays within bounds: from (100, 100) by (3, 2) it gets no farther than (397, 298).
        send(surface, QEvent::MouseMove, from + step * (i % 100));
        surface->render(&target);
    }
    const double ms = clock.nsecsElapsed() / 1e6 / frames;
    // Released where the last move left the pointer: after 300 frames that is the start point, as
    // 300 % 100 is 0.
    send(surface, QEvent::MouseButtonRelease, from + step * (frames % 100));
    return ms;
}

// Waits, handling events, until `done` holds; the milliseconds waited, or -1 after a minute.
double waitFor(const std::function<bool()>& done)
{
    // The condition is tested before any event is handled, so one that already holds costs next to
    // nothing. Callers that ignore the result and read their own clock show a timeout as a figure
    // of a minute or more.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return clock.nsecsElapsed() / 1e6;
}

int benchPages()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    {
        // The inner block ends the painter and then the writer, which completes the PDF before it
        // is opened below.
        QPdfWriter writer(path);
        // At 72 dpi one painter unit is one point, so the sizes below are in points.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(11);
        p.setFont(font);
        for (int i = 0; i < 300; ++i) {
            // The writer starts with a page in place, so 300 pages take 299 calls.
            if (i > 0) writer.newPage();
            p.fillRect(QRectF(40, 40, 515, 160), QColor::fromHsv(i % 360, 160, 230));
            for (int line = 0; line < 45; ++line)
                p.drawText(QPointF(40, 240 + line * 13),
                           QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog")
                               .arg(i + 1)
                               .arg(line + 1));
        }
    }
    NoCard card;
    EditorWindows windows([](QWidget&) {});
    // Read after the PDF was written, so the baseline already includes the peak of writing it.
    const long before = peakKilobytes();
    QElapsedTimer clock;
    clock.start();
    openEditor(windows, card, {400, 300}, Action(Action::Kind::organizePDF), {path}, [](EditorWork) {});
    EditorWindow* window = windows.windows().last();
    window->grab();
    const double opened = clock.nsecsElapsed() / 1e6;
    auto* view = qobject_cast<PagesView*>(window->view());
    PageGrid* grid = view->grid();
    // Counts the cells that are both on screen and have their thumbnail; a built cell may be
    // scrolled out of view or still blank. Which cells they are isn't checked: five count as a
    // row, ten as a screen.
    const auto shownDrawn = [grid] {
        int drawn = 0;
        for (PageThumb* cell : grid->builtCells())
            if (!cell->visibleRegion().isEmpty() && !cell->thumbnail().isNull()) ++drawn;
        return drawn;
    };
    waitFor([&] { return shownDrawn() >= 5; });
    // The clock has run since before openEditor, so each of these figures includes the ones before
    // it.
    const double firstRow = clock.nsecsElapsed() / 1e6;
    waitFor([&] { return shownDrawn() >= 10; });
    const double firstScreen = clock.nsecsElapsed() / 1e6;

    // Scrolled through, 60 pixels a frame, as a wheel would; the longest a frame takes is the
    // stall a user would feel.
    double longest = 0;
    int frames = 0;
    QScrollBar* bar = grid->verticalScrollBar();
    // The maximum is read again on each pass, in case the range changes while cells are built. The
    // last stop can fall up to 59 pixels short of the end: with a maximum of 1000 it is 960.
    for (int y = 0; y <= bar->maximum(); y += 60) {
        QElapsedTimer step;
        step.start();
        bar->setValue(y);
        QCoreApplication::processEvents();
        window->grab();
        longest = std::max(longest, step.nsecsElapsed() / 1e6);
        ++frames;
    }
    const double atBottom = waitFor([&] { return shownDrawn() >= 5; });
    std::printf("pages   300-page PDF: window painted %.1f ms, first row of thumbnails %.1f ms, first screen %.1f ms\n",
                opened, firstRow, firstScreen);
    std::printf(
        "pages   scrolled through in %d frames: longest frame %.1f ms; thumbnails at the end %.1f ms after the last "
        "scroll; %lld cells built\n",
        frames, longest, atBottom, qlonglong(grid->builtCells().size()));
    std::printf("pages   peak memory %.1f MB (%.1f MB before opening)\n", peakKilobytes() / 1024.0, before / 1024.0);
    return 0;
}

// Needs ffmpeg on the path. Making the clip isn't timed and may take up to ten minutes; if ffmpeg
// can't start or fails, the run ends with exit code 1.
int benchTrim()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-f", "lavfi",
                  "-i", "sine=frequency=440:duration=60", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                  "yuv420p", "-c:a", "aac", clip});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "the clip could not be made\n");
        return 1;
    }
    NoCard card;
    EditorWindows windows([](QWidget&) {});
    std::vector<double> shown, playable, strip;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        // Comparing with the count from before the call keeps a window already in the list from
        // being taken for the new one.
        const qsizetype before = windows.windows().size();
        openEditor(windows, card, {400, 300}, Action(Action::Kind::trim), {clip}, [](EditorWork) {});
        // The clip is read on a worker; the window opens once it has been.
        waitFor([&] { return windows.windows().size() > before; });
        EditorWindow* window = windows.windows().last();
        window->grab();
        shown.push_back(clock.nsecsElapsed() / 1e6);
        auto* view = qobject_cast<TrimView*>(window->view());
        // Invalid media ends the wait too, or a machine that can't decode the clip would sit here
        // for the full minute. While there is no player yet, the wait goes on.
        waitFor([&] {
            const auto status = view->player() ? view->player()->mediaStatus() : QMediaPlayer::NoMedia;
            return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                   status == QMediaPlayer::InvalidMedia;
        });
        playable.push_back(clock.nsecsElapsed() / 1e6);
        // This wait starts only after the player's, so the filmstrip figure is never below the
        // preview's, even if the frames came first.
        waitFor([&] { return view->frames().size() >= 8; });
        strip.push_back(clock.nsecsElapsed() / 1e6);
        window->close();
        QCoreApplication::processEvents();
    }
    // Each median is taken on its own, so the three figures may come from different runs.
    std::printf("trim    one-minute 1080p H.264 clip, median of 3: window shown %.1f ms, preview playable %.1f ms, "
                "filmstrip of 8 complete %.1f ms\n",
                median(shown), median(playable), median(strip));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which is when Qt loads its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NoCard card;
    EditorWindows windows([](QWidget&) {});

    if (argc > 1 && QByteArray(argv[1]) == "pages") return benchPages();
    if (argc > 1 && QByteArray(argv[1]) == "trim") return benchTrim();
    if (argc > 2 && QByteArray(argv[1]) == "memory") {
        const QString photo = QString::fromLocal8Bit(argv[2]);
        const long before = peakKilobytes();
        openEditor(windows, card, {400, 300}, Action(Action::Kind::annotate), {photo}, [](EditorWork) {});
        auto* view = qobject_cast<AnnotateView*>(windows.windows().last()->view());
        view->chooseTool(Mark::Tool::pen);
        dragFrames(view->canvas(), {100, 100}, {3, 2}, 300);
        // The figure for comparison is fixed at 6000 × 4000 pixels of 4 bytes, about 91.6 MB,
        // whatever the size of the photo passed in.
        std::printf(
            "annotate window open, after a pen stroke: peak %.1f MB (before opening %.1f MB; the full decode alone "
            "would be %.1f MB)\n",
            peakKilobytes() / 1024.0, before / 1024.0, 6000.0 * 4000 * 4 / 1024 / 1024);
        return 0;
    }
    QTemporaryDir dir;
    const QString photo = makePhoto(dir);

    for (const auto& [name, kind] :
         {std::pair{"crop", Action::Kind::crop}, std::pair{"annotate", Action::Kind::annotate}}) {
        std::vector<double> times;
        // All five openings share one process, so the first, printed apart, also bears the
        // one-time costs such as loading fonts and plugins.
        for (int i = 0; i < 5; ++i) times.push_back(openToFirstFrame(windows, card, kind, photo));
        std::printf("%-8s openEditor to first painted frame, 24 MP JPEG: median %.1f ms (first %.1f ms)\n", name,
                    median(times), times.front());
    }

    openEditor(windows, card, {400, 300}, Action(Action::Kind::crop), {photo}, [](EditorWork) {});
    auto* crop = qobject_cast<CropView*>(windows.windows().last()->view());
    crop->chooseRatio(1);
    const QPointF corner = crop->stage()->cornerPoint(3) - QPointF(1, 1);
    std::printf("crop     dragging a corner (1:1): %.2f ms a frame\n",
                dragFrames(crop->stage(), corner, {-1.5, -1}, 300));

    // The crop window is still open here; last() gives the annotate window because it was added
    // after it.
    openEditor(windows, card, {400, 300}, Action(Action::Kind::annotate), {photo}, [](EditorWork) {});
    auto* annotate = qobject_cast<AnnotateView*>(windows.windows().last()->view());
    annotate->chooseTool(Mark::Tool::pen);
    std::printf("annotate a pen stroke of 300 points: %.2f ms a frame\n",
                dragFrames(annotate->canvas(), {100, 100}, {3, 2}, 300));
    // The memory is measured in a process of its own, which never held the photo's pixels.
    QProcess memory;
    memory.setProcessChannelMode(QProcess::ForwardedChannels);
    // Runs this same program in its memory mode. The peak here was already raised by the openings
    // above and could not show what a single window needs.
    memory.start(QCoreApplication::applicationFilePath(), {QStringLiteral("memory"), photo});
    // The photo is deleted with `dir` when main returns, so the child must be done with it first.
    memory.waitForFinished(60000);
    return 0;
}
