// Runs Kestrove's PDF tools from the command line, and makes their inputs, for comparing them
// with other tools on the same files (bench/pdf-compare.sh):
//   bench_pdf make-texts FOLDER COUNT       COUNT PDFs of 4 pages of text
//   bench_pdf make-photos OUT.pdf PAGES     pages each filled by a 300 dpi photograph-like picture
//   bench_pdf make-scan OUT.pdf PAGES       pages of printed paragraphs scanned at 300 dpi, no text
//   bench_pdf merge OUT.pdf IN.pdf...       the Merge tool
//   bench_pdf compress IN.pdf OUT.pdf       the Compress tool
//   bench_pdf searchable IN.pdf OUT.pdf     the Make searchable tool
//   bench_pdf text IN.pdf                   the text a reader finds (Copy text)
#include "JobClock.h"
#include "tools/JobContext.h"
#include "tools/Pdfs.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace kestrove;

namespace {

// A4 in points, rounded to whole numbers. It fits the 72 dpi set in startPdf, where one painter
// unit is one point.
const QSizeF a4(595, 842);

// Call it before a QPainter opens on the writer, so that the first page already has this size.
// With no margins, (0, 0) is the corner of the paper and a picture can cover the whole page.
void startPdf(QPdfWriter& writer)
{
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
}

const QStringList words{"kestrove", "dial",   "page",   "merge",  "quiet",  "river",   "stone", "window", "letter",
                        "garden",   "number", "yellow", "market", "bridge", "morning", "paper", "simple", "travel"};

// Needs a count of at least 1, since the first letter is written to in place. The words are drawn
// from the caller's generator, so each call moves it on and the next sentence differs.
QString sentence(QRandomGenerator& random, int count)
{
    QStringList picked;
    for (int i = 0; i < count; ++i) picked << words[random.bounded(static_cast<int>(words.size()))];
    QString text = picked.join(u' ');
    text[0] = text[0].toUpper();
    return text + u'.';
}

void makeTexts(const QString& folder, int count)
{
    QDir().mkpath(folder);
    // The fixed seed repeats the same texts on every run. One generator serves all the documents,
    // so they differ from each other, while a larger count leaves the earlier ones as they were.
    QRandomGenerator random(7);
    for (int i = 1; i <= count; ++i) {
        QPdfWriter writer(QDir(folder).filePath(QStringLiteral("doc-%1.pdf").arg(i, 3, 10, QChar(u'0'))));
        startPdf(writer);
        // Declared after the writer, so it is destroyed first and finishes the PDF while the
        // writer still exists. Both are made anew for each document.
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 11));
        for (int page = 0; page < 4; ++page) {
            // The writer begins with a page open, so a new one is asked for only from the second
            // page on.
            if (page > 0) writer.newPage();
            // The last baseline is at 80 + 44 * 15 = 740, inside the page height of 842.
            for (int line = 0; line < 45; ++line) painter.drawText(QPointF(60, 80 + line * 15), sentence(random, 10));
        }
    }
}

QImage photo(QRandomGenerator& random, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(random.bounded(360), 80, 200));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 160; ++i) {
        const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
        // For a width of 2480 the bound is 620, so the radius runs from 40 to 659 pixels.
        const double radius = 40 + random.bounded(size.width() / 4);
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(
            0, QColor::fromHsv(random.bounded(360), 50 + random.bounded(200), 60 + random.bounded(195), 200));
        // Fading to full transparency at the rim blends the overlapping discs instead of leaving
        // hard edges.
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setBrush(gradient);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.end();
    // Sensor grain, as a camera gives it.
    for (int y = 0; y < size.height(); ++y) {
        // Format_RGB32 keeps each pixel in 32 bits, which is what makes the cast to QRgb valid;
        // another format would need other code here.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The upper bound is exclusive, so grain is -6 to 6. One value is added to all three
            // channels, which shifts brightness more than hue, and qBound keeps results such as
            // 258 at 255.
            const int grain = random.bounded(-6, 7);
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                           qBound(0, qBlue(p) + grain, 255));
        }
    }
    return image;
}

void makePhotos(const QString& out, int pages)
{
    QRandomGenerator random(11);
    QPdfWriter writer(out);
    startPdf(writer);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) writer.newPage();
        // 2480 pixels across 595 points (8.26 inches) gives about 300 dpi. Each call draws on the
        // same generator, so the pages differ.
        painter.drawImage(QRectF(QPointF(0, 0), a4), photo(random, QSize(2480, 3508)));
    }
}

void makeScan(const QString& out, int pages)
{
    QRandomGenerator random(13);
    QPdfWriter writer(out);
    startPdf(writer);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) writer.newPage();
        // The sentences are painted into this image, and only the image goes into the PDF, so the
        // page holds pixels and no text to extract.
        QImage scan(2480, 3508, QImage::Format_Grayscale8);
        scan.fill(250);
        QPainter ink(&scan);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(46); // 11 pt at 300 dpi
        ink.setFont(font);
        ink.setPen(QColor(30, 30, 30));
        // The last baseline is at 320 + 47 * 64 = 3328, above the bottom edge at 3508.
        for (int line = 0; line < 48; ++line) ink.drawText(QPointF(250, 320 + line * 64), sentence(random, 9));
        // Drawing on the image must be finished before the image itself is drawn on the page.
        ink.end();
        painter.drawImage(QRectF(QPointF(0, 0), a4), scan);
    }
}

// Runs a tool with its results placed in a private folder, then moves the result to `out`.
template <typename Tool>
int run(const QString& out, Tool&& tool)
{
    // Deleted with everything in it when run returns, so the result has to be moved out before
    // then.
    QTemporaryDir work;
    JobContext ctx;
    ctx.temporaryFolder = work.filePath(QStringLiteral("tmp"));
    ctx.downloadsFolder = work.filePath(QStringLiteral("out"));
    ctx.outputFolder = ctx.downloadsFolder;
    QDir().mkpath(ctx.temporaryFolder);
    QDir().mkpath(ctx.downloadsFolder);
    try {
        // onWorker throws the tool's exception again on this thread, which is how the catch below
        // gets to see it.
        const QString placed = bench::onWorker([&] { return tool(ctx); });
        // Neither rename nor copy overwrites an existing file, so an earlier result is removed
        // first. This comes after the tool has succeeded; a tool that throws leaves the old file
        // in place.
        QFile::remove(out);
        // The copy is tried only if the rename fails, and the run counts as failed only if both
        // do.
        if (!QFile::rename(placed, out) && !QFile::copy(placed, out)) return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(error)));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QGuiApplication is constructed, which reads it to choose the platform.
    // A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, which matches no command and
    // ends at the usage line.
    const QString command = args.value(0);
    // The make functions return nothing, so the comma expression supplies the exit code 0.
    if (command == u"make-texts" && args.size() == 3) return makeTexts(args[1], args[2].toInt()), 0;
    if (command == u"make-photos" && args.size() == 3) return makePhotos(args[1], args[2].toInt()), 0;
    if (command == u"make-scan" && args.size() == 3) return makeScan(args[1], args[2].toInt()), 0;
    // Four arguments are the command, the output and at least two inputs. The output comes first
    // here, unlike in the commands below, so that the rest can be a list of any length, passed on
    // in the order given.
    if (command == u"merge" && args.size() >= 4)
        return run(args[1], [&](const JobContext& ctx) { return mergePDFs(ctx, args.mid(2)); });
    if (command == u"compress" && args.size() == 3)
        return run(args[2], [&](const JobContext& ctx) { return compressPDF(ctx, args[1]); });
    if (command == u"searchable" && args.size() == 3)
        return run(args[2], [&](const JobContext& ctx) { return makeSearchable(ctx, args[1]); });
    // Reads on the main thread without run or onWorker, so it needs its own catch and records no
    // job time.
    if (command == u"text" && args.size() == 2) {
        try {
            std::fputs(pdfText(args[1]).toUtf8().constData(), stdout);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", qPrintable(errorText(error)));
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: see the top of bench/PdfTool.cpp\n");
    return 2;
}
