// Share safely and signing on large inputs: the private-detail search over a 12-megapixel
// photograph and over a screenshot full of text, and signing one page of a 500-page PDF (only
// that page gains content; the output's size is printed beside the input's).
#include "privacy/PrivateFinder.h"
#include "privacy/Stamping.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Stretches the photograph to exactly 4000 × 3000, 12 million pixels, whatever its own
// proportions. It has to be installed at this path, since scaling a null image only gives another
// null image.
QImage photo12MP()
{
    const QImage face(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg"));
    return face.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage textScreenshot()
{
    QImage shot(1920, 1080, QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter p(&shot);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    p.setFont(font);
    // The last baseline is 30 + 39 * 26 = 1044, so all 40 lines fit in the 1080 rows. The first
    // arg fills both %1 places, and the second runs from 10 to 49, which keeps the phone number's
    // ending at two digits.
    for (int line = 0; line < 40; ++line)
        p.drawText(20, 30 + line * 26,
                   QStringLiteral("Order %1 for Emily Carter, emily.carter%1@example.com, call 0532 123 45 %2, "
                                  "IBAN DE89 3704 0044 0532 0130 00")
                       .arg(line)
                       .arg(10 + line % 90));
    return shot;
}

void findSpotsIn12MegapixelPhoto(benchmark::State& state)
{
    // Built before the loop, so loading and scaling stay out of the measured time.
    const QImage image = photo12MP();
    for (auto _ : state) benchmark::DoNotOptimize(kestrove::findSpots(image));
}

void findSpotsInTextScreenshot(benchmark::State& state)
{
    const QImage image = textScreenshot();
    for (auto _ : state) benchmark::DoNotOptimize(kestrove::findSpots(image));
}

void signOnePageOf500(benchmark::State& state)
{
    QTemporaryDir root;
    // The inner block ends the painter and then the writer, which completes the PDF on disk before
    // signPDF opens it.
    const QString pdf = root.filePath("long.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter p(&writer);
        for (int page = 0; page < 500; ++page) {
            // The writer starts with a page already open, so 499 calls make 500 pages.
            if (page > 0) writer.newPage();
            p.drawText(100, 100, QStringLiteral("Page %1").arg(page + 1));
        }
    }
    kestrove::JobContext ctx;
    ctx.temporaryFolder = root.filePath("tmp");
    ctx.downloadsFolder = root.filePath("Downloads");
    QDir().mkpath(ctx.temporaryFolder);
    kestrove::SignItem tick;
    tick.content = kestrove::SignItem::Tick{};
    tick.page = 250;
    tick.origin = {0.5, 0.5};
    qint64 out = 0;
    for (auto _ : state) {
        const QString signedCopy = kestrove::signPDF(ctx, pdf, {tick});
        out = QFileInfo(signedCopy).size();
        // The size is taken before the copy goes, and deleting it is not timed.
        state.PauseTiming();
        QFile::remove(signedCopy);
        state.ResumeTiming();
    }
    state.counters["input_bytes"] = double(QFileInfo(pdf).size());
    state.counters["output_bytes"] = double(out);
}

} // namespace

BENCHMARK(findSpotsIn12MegapixelPhoto)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(findSpotsInTextScreenshot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(signOnePageOf500)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
