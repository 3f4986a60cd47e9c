// Time to draw one frame of the dial, per style: 1000 frames each, on the offscreen platform.
// "Still" draws a settled dial with a slice and a chip chosen; "moving" changes the selection
// every few frames, so the slices and chips are caught in their motion, as while the pointer
// sweeps across the ring. A frame must stay well under 16 ms for 60 Hz.
// "DialOpen" is the work between the dial key and the first frame that shows the dial: the
// panel shows itself empty for the drag to find (as for every file dial), then opens the dial
// (arranging, shaping, showing), the queued start of its appearance runs, and the first frame
// is drawn. The appearance itself then takes one tick of the 60 Hz timer to show. The CPU
// column of every figure is that of the whole process: Qt may spread drawing over its threads.
// It draws at the screen's pixel ratio: QT_SCALE_FACTOR=2 measures a HiDPI screen.

#include "app/DialPanel.h"
#include "core/FileDials.h"
#include "dial/DialModel.h"
#include "dial/DialView.h"
#include "platform/sound/Sounds.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>

using namespace kestrove;

namespace {

void frames(benchmark::State& state, DialStyle style, bool moving, double ratio)
{
    DialModel model;
    model.setDial(makeFileDial(FileKind::image, 1));
    model.setVisible(true);
    DialView view(model, false);
    Prefs prefs;
    prefs.style = style;
    prefs.namesOnDial = true;
    view.setPrefs(prefs);
    view.resize(view.sizeHint());
    model.setSelection(DialSelection{0, 1});
    view.settle();
    QImage target(int(460 * ratio), int(460 * ratio), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    int frame = 0;
    const int n = int(model.dial().slices.size());
    for (auto _ : state) {
        if (moving && frame % 4 == 0) {
            const double angle = (frame / 4 % n) * 2 * M_PI / n;
            model.updateSelection(150 * std::sin(angle), -150 * std::cos(angle));
        }
        target.fill(Qt::transparent);
        QPainter painter(&target);
        view.render(painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
        ++frame;
    }
}

struct Silent final : platform::Sounds {
    void play(platform::Sound, double) override {}
};

void opening(benchmark::State& state)
{
    Silent silent;
    DialPanel panel;
    Prefs prefs;
    prefs.namesOnDial = true;
    panel.prefs = [&] { return prefs; };
    panel.sounds = &silent;
    const Dial dial = makeFileDial(FileKind::image, 1);
    const qreal ratio = panel.devicePixelRatioF();
    QImage target(int(460 * ratio), int(460 * ratio), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        panel.showEmpty(QPoint(640, 400));
        panel.openDial(dial, QPoint(640, 400));
        QCoreApplication::processEvents();
        target.fill(Qt::transparent);
        QPainter painter(&target);
        panel.view().renderSettled(painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        panel.closeDial();
        panel.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void registerAll()
{
    benchmark::RegisterBenchmark("DialOpen", opening)
        ->Iterations(200)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    const std::pair<const char*, DialStyle> styles[] = {{"classic", DialStyle::classic},
                                                        {"orbit", DialStyle::orbit},
                                                        {"tiles", DialStyle::tiles},
                                                        {"bloom", DialStyle::bloom},
                                                        {"line", DialStyle::line}};
    for (const auto& [name, style] : styles)
        for (const bool moving : {false, true})
            for (const double ratio : {1.0, 2.0}) {
                const std::string label =
                    std::string("DialFrame/") + name + (moving ? "/moving" : "/still") + (ratio > 1 ? "/hidpi" : "");
                benchmark::RegisterBenchmark(
                    label.c_str(),
                    [style, moving, ratio](benchmark::State& state) { frames(state, style, moving, ratio); })
                    ->Iterations(1000)
                    ->MeasureProcessCPUTime()
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
