// The clipboard history's costs, on the offscreen platform:
// - a copy as the 20 Hz tick sees it: the tick's own share (read, decide, save the history of
//   200 clips) for a text and for a 4K screenshot, whose PNG is hashed and stored on a worker
//   (measured apart, and end to end until the clip is in the list);
// - a copy over a history of 200 texts of 499 KB each (the largest a text clip may be): the
//   tick's share, and until the history is on disk;
// - loading a full history: 200 picture clips, and 200 long texts (in their own files, and in
//   the older form inside the list);
// - opening the panel over it until its first frame is drawn;
// - one keystroke in the search field: filtering 200 clips and drawing the list again.
// With KESTROVE_BENCH_X11 set (bench/clipboard-x11.sh starts a private X server), also the
// tick's share of a 4K screenshot copied by another program, read through the X selection.

#include "clipboard/Board.h"
#include "clipboard/Capture.h"
#include "clipboard/ClipPanel.h"
#include "clipboard/ClipStore.h"
#include "clipboard/ClipView.h"
#include "platform/files/Defaults.h"
#include "platform/x11/PressWatch.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <memory>

using namespace kestrove;

namespace {

class MemoryBoard final : public Board {
public:
    qint64 changeCount() const override { return count_; }
    const QMimeData* content() const override { return data_.get(); }
    void write(QMimeData* data) override
    {
        data_.reset(data);
        ++count_;
    }
    void copy(QMimeData* data) { write(data); }

private:
    std::unique_ptr<QMimeData> data_;
    qint64 count_ = 0;
};

// A screenshot-like 3840 × 2160 picture: gradients, panels, text and a photo, about as long
// as PNG as a real screenshot of a 4K screen.
const QByteArray& screenshotPng()
{
    static const QByteArray png = [] {
        QImage image(3840, 2160, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 3840, 2160);
        g.setColorAt(0, QColor(30, 60, 120));
        g.setColorAt(1, QColor(200, 120, 60));
        p.fillRect(image.rect(), g);
        QRandomGenerator random(7);
        for (int i = 0; i < 400; ++i) {
            p.fillRect(
                QRect(random.bounded(3600), random.bounded(2000), 40 + random.bounded(400), 20 + random.bounded(200)),
                QColor::fromRgb(random.generate() | 0xff000000));
            p.drawText(random.bounded(3700), random.bounded(2100),
                       QStringLiteral("Kestrove clipboard history %1").arg(i));
        }
        p.end();
        // A photo in a quarter of the screen: pixels that PNG can't pack away.
        for (int y = 200; y < 1280; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 1000; x < 2920; ++x)
                line[x] = qRgb(120 + random.bounded(60), 90 + random.bounded(50), 60 + random.bounded(40));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    return png;
}

QByteArray smallPng(int seed)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 7 % 360, 160, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct History {
    QTemporaryDir dir;
    MemoryBoard board;
    platform::MemoryDefaults defaults;
    std::unique_ptr<ClipStore> store;

    QString folder() const { return dir.filePath(QStringLiteral("Clipboard")); }
    void open()
    {
        defaults.setValue(QStringLiteral("clipboardOn"), true);
        store = std::make_unique<ClipStore>(folder(), board, defaults);
        store->frontApp = [] { return std::optional<QString>(QStringLiteral("Text Editor")); };
    }
    // 200 clips, texts and pictures, newest first.
    void fill(bool pictures)
    {
        const double now = referenceNow();
        for (int i = 0; i < 200; ++i) {
            Clip clip;
            clip.id = QUuid::createUuid();
            clip.date = now - 200 + i;
            clip.app = QStringLiteral("App %1").arg(i % 7);
            if (pictures || i % 4 == 0) {
                clip.kind = Clip::Kind::image;
                const QByteArray png = smallPng(i);
                clip.key = contentKey(png);
                store->addClip(clip, png);
            } else {
                clip.text = QStringLiteral("Note %1: the quick brown fox jumps over the lazy dog, line %1").arg(i);
                clip.key = contentKey(clip.text.toUtf8());
                store->addClip(clip, std::nullopt);
            }
        }
    }
};

void CopyText(benchmark::State& state)
{
    History h;
    h.open();
    h.fill(false);
    int i = 0;
    for (auto _ : state) {
        auto* data = new QMimeData;
        data->setText(QStringLiteral("copied text number %1, as a user copies it").arg(++i));
        h.board.copy(data);
        h.store->checkPasteboard();
    }
}

// 200 texts just under the 500000-byte limit, each one different.
void fillLargeTexts(History& h)
{
    const double now = referenceNow();
    const QString body =
        QString(499000 / 50, u'x').replace(u'x', QStringLiteral("The quick brown fox jumps over the lazy dog. 0123"));
    for (int i = 0; i < 200; ++i) {
        Clip clip;
        clip.id = QUuid::createUuid();
        clip.date = now - 200 + i;
        clip.text = QString::number(i) + u' ' + body.left(499000 - 8);
        clip.key = contentKey(clip.text.toUtf8());
        h.store->addClip(clip, std::nullopt);
    }
    h.store->waitForSaves();
}

// The tick's share of a copy (a small text) while 200 large texts are kept.
void CopyOverLargeTexts(benchmark::State& state)
{
    History h;
    h.open();
    fillLargeTexts(h);
    int i = 0;
    for (auto _ : state) {
        auto* data = new QMimeData;
        data->setText(QStringLiteral("copied text number %1, as a user copies it").arg(++i));
        h.board.copy(data);
        h.store->checkPasteboard();
        state.PauseTiming();
        h.store->waitForSaves();
        state.ResumeTiming();
    }
}

// The same copy until the history is on disk.
void CopyOverLargeTextsSaved(benchmark::State& state)
{
    History h;
    h.open();
    fillLargeTexts(h);
    int i = 0;
    for (auto _ : state) {
        auto* data = new QMimeData;
        data->setText(QStringLiteral("copied text number %1, as a user copies it").arg(++i));
        h.board.copy(data);
        h.store->checkPasteboard();
        h.store->waitForSaves();
    }
}

// The tick's share of a 4K screenshot: reading the copy and handing it to a worker.
void CopyScreenshotTickShare(benchmark::State& state)
{
    History h;
    h.open();
    h.fill(false);
    const QByteArray& png = screenshotPng();
    state.counters["png_MB"] = double(png.size()) / 1e6;
    for (auto _ : state) {
        auto* data = new QMimeData;
        QByteArray bytes = png;
        bytes[bytes.size() / 2] = char(state.iterations()); // a new picture each time
        data->setData(QStringLiteral("image/png"), bytes);
        h.board.copy(data);
        h.store->checkPasteboard();
        state.PauseTiming();
        if (!QTest::qWaitFor([&] { return h.store->picturesPending() == 0; }, 30000)) state.SkipWithError("no clip");
        state.ResumeTiming();
    }
}

// The worker's share: the key of the PNG bytes (a picture offered as PNG is kept as it is).
void CopyScreenshotWorkerShare(benchmark::State& state)
{
    const QByteArray& png = screenshotPng();
    for (auto _ : state) {
        PendingPicture picture{Clip{}, png, true};
        benchmark::DoNotOptimize(finishPicture(std::move(picture)));
    }
}

// A screenshot offered only as a bitmap, which the worker must encode to PNG.
void CopyScreenshotEncodeShare(benchmark::State& state)
{
    static const QByteArray bmp = [] {
        const QImage image = QImage::fromData(screenshotPng());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return bytes;
    }();
    for (auto _ : state) {
        PendingPicture picture{Clip{}, bmp, false};
        benchmark::DoNotOptimize(finishPicture(std::move(picture)));
    }
}

void CopyScreenshotEndToEnd(benchmark::State& state)
{
    History h;
    h.open();
    h.fill(false);
    const QByteArray& png = screenshotPng();
    for (auto _ : state) {
        auto* data = new QMimeData;
        QByteArray bytes = png;
        bytes[bytes.size() / 2] = char(state.iterations());
        data->setData(QStringLiteral("image/png"), bytes);
        h.board.copy(data);
        h.store->checkPasteboard();
        if (!QTest::qWaitFor([&] { return h.store->picturesPending() == 0; }, 30000)) state.SkipWithError("no clip");
    }
}

void LoadFullHistory(benchmark::State& state)
{
    History h;
    h.open();
    h.fill(true);
    h.store.reset();
    for (auto _ : state) {
        ClipStore store(h.folder(), h.board, h.defaults);
        benchmark::DoNotOptimize(store.clips().size());
    }
}

// Launching over 200 long texts: each in a file of its own, and the older form with all of
// them inside the list.
void LoadLongTexts(benchmark::State& state)
{
    History h;
    h.open();
    fillLargeTexts(h);
    QByteArray inlineList;
    if (state.range(0) == 1) {
        QJsonArray array;
        for (const Clip& clip : h.store->clips()) array.append(clip.toJson());
        inlineList = QJsonDocument(array).toJson(QJsonDocument::Compact);
    }
    h.store.reset();
    if (!inlineList.isEmpty()) {
        QFile list(QDir(h.folder()).filePath(QStringLiteral("clips.json")));
        list.open(QIODevice::WriteOnly | QIODevice::Truncate);
        list.write(inlineList);
    }
    for (auto _ : state) {
        ClipStore store(h.folder(), h.board, h.defaults);
        benchmark::DoNotOptimize(store.clips().size());
    }
}

class NoPresses final : public platform::PressWatch {
public:
    void start() override {}
    void stop() override {}
};

void PanelOpenToFirstFrame(benchmark::State& state)
{
    History h;
    h.open();
    h.fill(false);
    ClipPanel panel(*h.store, std::make_unique<NoPresses>());
    QImage frame(ClipView::cardSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        panel.showNearPointer();
        panel.render(&frame);
        state.PauseTiming();
        panel.dismiss();
        state.ResumeTiming();
    }
}

void SearchKeystroke(benchmark::State& state)
{
    History h;
    h.open();
    h.fill(false);
    ClipPanel panel(*h.store, std::make_unique<NoPresses>());
    panel.showNearPointer();
    QImage frame(ClipView::cardSize, QImage::Format_ARGB32_Premultiplied);
    const QStringList queries{
        QStringLiteral("q"),     QStringLiteral("qu"),      QStringLiteral("qui"),    QStringLiteral("quic"),
        QStringLiteral("quick"), QStringLiteral("quick b"), QStringLiteral("line 1"), QString()};
    int i = 0;
    for (auto _ : state) {
        panel.view()->searchField()->setText(queries[i++ % queries.size()]);
        panel.render(&frame);
    }
}

// Another program (tests/helpers/ClipSource.cpp) copies the screenshot; the tick reads it
// through the X selection and hands it to a worker.
void CopyScreenshotFromAnotherProgram(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(screenshotPng());
    file.close();
    QProcess source;
    source.start(qEnvironmentVariable("KESTROVE_CLIP_SOURCE"), {});
    if (!source.waitForStarted(10000) || !QTest::qWaitFor([&] { return source.canReadLine(); }, 10000)) {
        state.SkipWithError("the other program did not start");
        return;
    }
    source.readAll();
    SystemBoard board;
    platform::MemoryDefaults defaults;
    defaults.setValue(QStringLiteral("clipboardOn"), true);
    ClipStore store(dir.filePath(QStringLiteral("Clipboard")), board, defaults);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new picture each round: a text copy in between, then the screenshot again.
        source.write(++round % 2 ? "text between\n" : "text between again\n");
        source.write(("png " + path + "\n").toUtf8());
        const qint64 before = board.changeCount();
        if (!QTest::qWaitFor([&] { return board.changeCount() > before + 1; }, 10000)) state.SkipWithError("no copy");
        store.clearAllButStarred();
        state.ResumeTiming();
        store.checkPasteboard();
        state.PauseTiming();
        if (!QTest::qWaitFor([&] { return store.picturesPending() == 0; }, 30000)) state.SkipWithError("no clip");
        state.ResumeTiming();
    }
    source.closeWriteChannel();
    source.waitForFinished(3000);
}

} // namespace

BENCHMARK(CopyText)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyScreenshotTickShare)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(CopyScreenshotWorkerShare)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(CopyScreenshotEncodeShare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CopyScreenshotEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(CopyOverLargeTexts)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(CopyOverLargeTextsSaved)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(LoadLongTexts)->Arg(0)->Arg(1)->ArgName("inline")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(LoadFullHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(PanelOpenToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const bool x11 = qEnvironmentVariableIsSet("KESTROVE_BENCH_X11");
    if (!x11) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (x11)
        benchmark::RegisterBenchmark("CopyScreenshotFromAnotherProgram", CopyScreenshotFromAnotherProgram)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
