// The settings window on the offscreen platform: from nothing to its first whole frame (made,
// laid out and drawn, the live dial included), and the preview's redraw after one settings
// change (the change stored and announced, the preview rebuilt and drawn again), for a change
// of style, accent and size. A redraw must stay well under 16 ms for 60 Hz.

#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "dial/DialView.h"
#include "settings/SettingsPorts.h"
#include "settings/SettingsView.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace kestrove;

namespace {

class QuietPorts final : public SettingsPorts {
public:
    QList<HotAction> takenKeys() const override { return {}; }
    void pauseHotKeys(bool) override {}
    void playHoverSound(HoverSound) override {}
    std::optional<QString> chooseFolder(QWidget*) override { return std::nullopt; }
};

void drawWhole(QWidget& widget, QImage& target)
{
    target.fill(Qt::transparent);
    QPainter painter(&target);
    widget.render(&painter);
}

void openToFirstFrame(benchmark::State& state)
{
    MemorySettingsStore defaults;
    Settings settings(defaults);
    QuietPorts ports;
    QImage target(1120, 740, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        SettingsView window(settings, ports, nullptr);
        window.show();
        drawWhole(window, target);
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}

void redrawPerChange(benchmark::State& state, const std::function<void(Prefs&, int)>& change)
{
    MemorySettingsStore defaults;
    Settings settings(defaults);
    QuietPorts ports;
    SettingsView window(settings, ports, nullptr);
    window.show();
    window.previewModel().setSelection(DialSelection{0, std::nullopt});
    QWidget& preview = window.preview();
    QImage target(preview.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        Prefs p = settings.prefs();
        change(p, step++);
        settings.setPrefs(p);
        window.preview().view().settle();
        drawWhole(preview, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("settings/open-to-first-frame", openToFirstFrame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("settings/preview-redraw/style", [](benchmark::State& s) {
        redrawPerChange(s, [](Prefs& p, int i) { p.style = DialStyle(i % 5); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("settings/preview-redraw/accent", [](benchmark::State& s) {
        static const char* accents[] = {"#FF6B52", "#FFC94D", "#7FD1FF", "#8FDB9A", "#F4F4F6"};
        redrawPerChange(s, [](Prefs& p, int i) { p.accent = QString::fromLatin1(accents[i % 5]); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("settings/preview-redraw/size", [](benchmark::State& s) {
        redrawPerChange(s, [](Prefs& p, int i) { p.size = 0.8 + 0.05 * (i % 13); });
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
