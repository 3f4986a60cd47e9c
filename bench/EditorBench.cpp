// How quickly the crop and annotate windows open on a 24-megapixel photo, how long a frame
// takes while a crop corner or a pen stroke is dragged, and how much memory an open annotate
// window holds. Runs on the offscreen platform; prints one line per figure.
//
//   bench_editors            all timings (five openings of each window, 300 dragged frames)
//   bench_editors memory P   the peak memory of a process that opens one annotate window on P

#include "app/EditorLauncher.h"
#include "editors/AnnotateView.h"
#include "editors/CropView.h"
#include "editors/EditorWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrove;

namespace {

struct NoCard final : CardPort {
    void showCard(const CardContent& content) override { std::fprintf(stderr, "card: %s\n", qPrintable(content.title)); }
    void hideCard() override {}
};

QString makePhoto(const QTemporaryDir& dir)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 6000, 4000);
    g.setColorAt(0, QColor(250, 140, 70));
    g.setColorAt(1, QColor(60, 90, 210));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 400; ++i) p.fillRect((i * 7919) % 6000, (i * 104729) % 4000, 60, 60, QColor::fromHsv(i % 360, 200, 220));
    p.end();
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    image.save(path, "JPEG", 90);
    return path;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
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
    EditorWindow* window = windows.windows().last();
    const QPixmap frame = window->grab();
    const double ms = clock.nsecsElapsed() / 1e6;
    window->close();
    QCoreApplication::processEvents();
    return ms;
}

void send(QWidget* widget, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The mean time of one pointer move and the repaint it causes, over `frames` moves.
double dragFrames(QWidget* surface, QPointF from, QPointF step, int frames)
{
    QImage target(surface->size(), QImage::Format_ARGB32_Premultiplied);
    send(surface, QEvent::MouseButtonPress, from);
    surface->render(&target);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= frames; ++i) {
        send(surface, QEvent::MouseMove, from + step * (i % 100));
        surface->render(&target);
    }
    const double ms = clock.nsecsElapsed() / 1e6 / frames;
    send(surface, QEvent::MouseButtonRelease, from + step * (frames % 100));
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NoCard card;
    EditorWindows windows([](QWidget&) {});

    if (argc > 2 && QByteArray(argv[1]) == "memory") {
        const QString photo = QString::fromLocal8Bit(argv[2]);
        const long before = peakKilobytes();
        openEditor(windows, card, {400, 300}, Action(Action::Kind::annotate), {photo}, [](EditorWork) {});
        auto* view = qobject_cast<AnnotateView*>(windows.windows().last()->view());
        view->chooseTool(Mark::Tool::pen);
        dragFrames(view->canvas(), {100, 100}, {3, 2}, 300);
        std::printf("annotate window open, after a pen stroke: peak %.1f MB (before opening %.1f MB; the full decode alone "
                    "would be %.1f MB)\n",
                    peakKilobytes() / 1024.0, before / 1024.0, 6000.0 * 4000 * 4 / 1024 / 1024);
        return 0;
    }
    QTemporaryDir dir;
    const QString photo = makePhoto(dir);

    for (const auto& [name, kind] : {std::pair{"crop", Action::Kind::crop}, std::pair{"annotate", Action::Kind::annotate}}) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) times.push_back(openToFirstFrame(windows, card, kind, photo));
        std::printf("%-8s openEditor to first painted frame, 24 MP JPEG: median %.1f ms (first %.1f ms)\n", name,
                    median(times), times.front());
    }

    openEditor(windows, card, {400, 300}, Action(Action::Kind::crop), {photo}, [](EditorWork) {});
    auto* crop = qobject_cast<CropView*>(windows.windows().last()->view());
    crop->chooseRatio(1);
    const QPointF corner = crop->stage()->cornerPoint(3) - QPointF(1, 1);
    std::printf("crop     dragging a corner (1:1): %.2f ms a frame\n", dragFrames(crop->stage(), corner, {-1.5, -1}, 300));

    openEditor(windows, card, {400, 300}, Action(Action::Kind::annotate), {photo}, [](EditorWork) {});
    auto* annotate = qobject_cast<AnnotateView*>(windows.windows().last()->view());
    annotate->chooseTool(Mark::Tool::pen);
    std::printf("annotate a pen stroke of 300 points: %.2f ms a frame\n",
                dragFrames(annotate->canvas(), {100, 100}, {3, 2}, 300));
    // The memory is measured in a process of its own, which never held the photo's pixels.
    QProcess memory;
    memory.setProcessChannelMode(QProcess::ForwardedChannels);
    memory.start(QCoreApplication::applicationFilePath(), {QStringLiteral("memory"), photo});
    memory.waitForFinished(60000);
    return 0;
}
