#include "tools/Pdfs.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/pdf/PdfCompress.h"
#include "platform/pdf/PdfStructure.h"
#include "platform/text/Ocr.h"
#include "tools/Documents.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QTextDocument>

#include <QPdfDocumentRenderOptions>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kestrove {

namespace {

ToolError notSaved()
{
    return ToolError(localize("The result couldn't be saved"));
}

// Removes a temporary file when the work that made it is done, whatever the outcome.
struct TemporaryFile {
    QString path;
    ~TemporaryFile() { QFile::remove(path); }
};

// The page as the reader sees it, large enough to read: at most 4000 pixels on the longer side
// and 200 pixels per inch, on white.
QImage renderForReading(QPdfDocument& document, int page)
{
    const QSizeF points = document.pagePointSize(page);
    const double longer = std::max(points.width(), points.height());
    if (longer <= 0) throw ToolError(localize("This file can't be read"));
    const double scale = std::min(200.0 / 72.0, 4000.0 / longer);
    const QSize size(std::max(1, static_cast<int>(std::lround(points.width() * scale))),
                     std::max(1, static_cast<int>(std::lround(points.height() * scale))));
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    const QImage rendered = document.render(page, size, options);
    if (rendered.isNull()) throw ToolError(localize("This file can't be read"));
    QImage opaque(rendered.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, rendered);
    return opaque;
}

struct PageReading {
    QList<RecognisedLine> lines;
    std::exception_ptr failure;
};

PageReading readPage(QPdfDocument& document, int page)
{
    PageReading reading;
    try {
        const QImage image = renderForReading(document, page);
        const double w = image.width();
        const double h = image.height();
        for (const platform::OcrLine& line : platform::recognizeText(image)) {
            if (line.text.trimmed().isEmpty()) continue;
            const QRectF box = line.box;
            reading.lines.append({line.text, QRectF(box.x() / w, box.y() / h, box.width() / w, box.height() / h)});
        }
    } catch (...) {
        reading.failure = std::current_exception();
    }
    return reading;
}

} // namespace

std::unique_ptr<QPdfDocument> openPDF(const QString& path)
{
    auto document = std::make_unique<QPdfDocument>();
    const auto error = document->load(path);
    if (error == QPdfDocument::Error::IncorrectPassword) throw ToolError(localize("This PDF is locked"));
    if (error != QPdfDocument::Error::None || document->status() != QPdfDocument::Status::Ready)
        throw ToolError(localize("This file can't be read"));
    return document;
}

bool isLockedPDF(const QString& path)
{
    QPdfDocument document;
    return document.load(path) == QPdfDocument::Error::IncorrectPassword;
}

bool pageEditsEqual(const QList<PageEdit>& a, const QList<PageEdit>& b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].page != b[i].page || a[i].turn != b[i].turn) return false;
    return true;
}

std::unique_ptr<QPdfDocument> openPdfToRewrite(const QString& path)
{
    auto document = openPDF(path);
    if (!platform::pdfReadsSoundly(path)) throw ToolError(localize("This file can't be read"));
    return document;
}

QString savePdf(const JobContext& ctx, const std::function<void(const QString& temp)>& write, const QString& original,
                const QString& suffix, int pages)
{
    return savePdf(
        ctx,
        [&](const QString& temp) {
            write(temp);
            return pages;
        },
        original, suffix);
}

QString savePdf(const JobContext& ctx, const std::function<int(const QString& temp)>& write, const QString& original,
                const QString& suffix)
{
    const QString temp = tempURL(ctx, QStringLiteral("pdf"));
    try {
        const int pages = write(temp);
        // Read back once: it opens soundly and has the pages written (when the writer can't
        // say, any page at all).
        const std::optional<int> found = platform::pdfSoundPageCount(temp);
        if (!found || *found < 1 || (pages > 0 && *found != pages)) throw notSaved();
    } catch (const ToolError&) {
        QFile::remove(temp);
        throw;
    } catch (const std::exception&) {
        QFile::remove(temp);
        throw notSaved();
    }
    return placeResult(ctx, temp, original, suffix);
}

QString mergePDFs(const JobContext& ctx, const QStringList& paths)
{
    if (paths.size() < 2) throw ToolError(localize("Drop two or more PDFs to merge them"));
    // The PDF library alone reads the inputs: opening each one with the renderer as well, to
    // count its pages and see its lock, would read every file twice.
    return savePdf(
        ctx,
        [&](const QString& temp) {
            int pages = 0;
            switch (platform::writeMergedPdf(paths, temp, pages)) {
            case platform::PdfMerge::merged: return pages;
            case platform::PdfMerge::locked: throw ToolError(localize("This PDF is locked"));
            case platform::PdfMerge::unreadable: throw ToolError(localize("This file can't be read"));
            }
            throw notSaved();
        },
        paths.first(), QStringLiteral(" merged"));
}

namespace {

// A page's text without its white space. Readers infer the gaps between words from where the
// glyphs stand, and a rewritten page places them afresh: a dot leader may gain or lose a space
// while every letter stays.
QString wordsOnly(const QString& text)
{
    QString letters;
    letters.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace()) letters.append(c);
    return letters;
}

QStringList pageWords(QPdfDocument& document)
{
    QStringList pages;
    for (int page = 0; page < document.pageCount(); ++page) pages.append(wordsOnly(document.getAllText(page).text()));
    return pages;
}

// Whether a rewritten copy still has all that counts of the original: every page at its size
// with its words, every link, the outline and the form's fields.
bool keepsEverything(const platform::PdfKeeps& original, const QList<QSizeF>& sizes, const QStringList& words,
                     const QString& copy)
{
    if (platform::pdfKeeps(copy) != original) return false;
    QPdfDocument rewritten;
    if (rewritten.load(copy) != QPdfDocument::Error::None || rewritten.pageCount() != sizes.size()) return false;
    for (int page = 0; page < sizes.size(); ++page) {
        const QSizeF a = sizes[page], b = rewritten.pagePointSize(page);
        if (std::abs(a.width() - b.width()) > 0.5 || std::abs(a.height() - b.height()) > 0.5) return false;
    }
    return pageWords(rewritten) == words;
}

// Ghostscript's time for a document: a minute, and two seconds a page, ten minutes at most.
int rewriteTimeLimit(const JobContext& ctx, int pages)
{
    if (ctx.toolTimeLimit) return int(std::clamp<qint64>(ctx.toolTimeLimit->count(), 1, 600000));
    return std::min(600000, 60000 + 2000 * std::max(0, pages));
}

} // namespace

QString compressPDF(const JobContext& ctx, const QString& path)
{
    // What the copies are checked against is read first, and the reader let go before the
    // images are rewritten: it would hold its part of the document through that work too.
    QList<QSizeF> sizes;
    QStringList words;
    {
        const auto document = openPdfToRewrite(path);
        sizes = visiblePageSizes(*document);
        words = pageWords(*document);
    }
    const int pages = int(sizes.size());
    QString temp = tempURL(ctx, QStringLiteral("pdf"));
    try {
        platform::writeCompressedPdf(path, temp);
        // Mostly images: read back from the disk rather than whole into memory.
        if (platform::pdfSoundPageCount(temp, 0) != pages) throw notSaved();
    } catch (const std::exception&) {
        QFile::remove(temp);
        throw notSaved();
    }
    // Text PDFs are mostly fonts, which rewriting the images leaves alone: Ghostscript's writer
    // subsets and packs them. Its copy is a new rendering, so it is used only when it has kept
    // every page, word, link, outline entry and form field, and is the smaller copy; an
    // encrypted original keeps its protection through the other copy.
    const std::optional<platform::PdfKeeps> keeps = platform::pdfKeeps(path);
    const bool hasText = std::any_of(words.begin(), words.end(), [](const QString& w) { return !w.isEmpty(); });
    if (hasText && keeps && !keeps->encrypted) {
        const QString rewritten = tempURL(ctx, QStringLiteral("pdf"));
        if (platform::writeRewrittenPdf(path, rewritten, rewriteTimeLimit(ctx, pages)) &&
            fileSize(rewritten) < fileSize(temp) && keepsEverything(*keeps, sizes, words, rewritten)) {
            QFile::remove(temp);
            temp = rewritten;
        } else {
            QFile::remove(rewritten);
        }
    }
    return keepIfSmaller(ctx, temp, path);
}

QList<QSizeF> visiblePageSizes(QPdfDocument& document)
{
    QList<QSizeF> sizes;
    for (int page = 0; page < document.pageCount(); ++page) sizes.append(document.pagePointSize(page));
    return sizes;
}

void drawOverlayPdf(const QString& target, const QList<QSizeF>& sizes,
                    const std::function<void(QPainter&, int, QSizeF)>& draw)
{
    if (sizes.isEmpty()) throw notSaved();
    const auto layoutFor = [](QSizeF size) {
        return QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0));
    };
    QPdfWriter writer(target);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Kestrove"));
    if (!writer.setPageLayout(layoutFor(sizes.first()))) throw notSaved();
    QPainter painter;
    if (!painter.begin(&writer)) throw notSaved();
    for (int i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutFor(sizes[i]));
            if (!writer.newPage()) throw notSaved();
        }
        // The writer keeps whole points; the drawing is done at the page's own size and
        // scaled to the overlay page, which the overlay stretches back over the page.
        const QSizeF size = sizes[i];
        painter.save();
        if (size.width() > 0 && size.height() > 0)
            painter.scale(writer.width() / size.width(), writer.height() / size.height());
        draw(painter, i, size);
        painter.restore();
    }
    if (!painter.end()) throw notSaved();
}

void stampPageNumbers(QPainter& painter, QSizeF page, int n)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(11);
    const QString text = QString::number(n + 1);
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.25, 0.25, 0.25));
    painter.drawText(QPointF((page.width() - metrics.horizontalAdvance(text)) * 0.5, page.height() - 22), text);
}

void addTextLayer(QPainter& painter, QSizeF page, const QList<RecognisedLine>& lines)
{
    // A face with every letter tesseract reads in English and Turkish, so that none of them is
    // dropped or replaced when the text is embedded.
    QFont font(QStringLiteral("DejaVu Sans"));
    // Letter by letter, no ligatures: what a reader copies out of the layer is exactly the
    // recognised text, not the font's "ﬁ" glyph for "fi".
    font.setStyleStrategy(QFont::PreferNoShaping);
    for (const RecognisedLine& line : lines) {
        const double height = line.box.height() * page.height();
        font.setPointSizeF(std::max(height * 0.8, 2.0));
        const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(line.text);
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.translate(line.box.left() * page.width(), line.box.bottom() * page.height() - 0.2 * height);
        if (width > 0) painter.scale(line.box.width() * page.width() / width, 1);
        painter.drawText(QPointF(0, 0), line.text);
        painter.restore();
    }
}

QString makeSearchable(const JobContext& ctx, const QString& path)
{
    const auto document = openPdfToRewrite(path);
    QList<int> withoutText;
    for (int page = 0; page < document->pageCount(); ++page)
        if (document->getAllText(page).text().trimmed().isEmpty()) withoutText.append(page);
    if (withoutText.isEmpty()) throw ToolError::nothingToDo(NothingToDo::alreadySearchable);

    // Pages are read in parallel, one recognition engine per thread. The renderer serialises
    // itself; the recognition is where the time goes. A few threads at most: each engine and
    // page picture takes a few hundred megabytes.
    QThreadPool pool;
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 6));
    QList<QFuture<PageReading>> readings;
    for (int page : withoutText)
        readings.append(QtConcurrent::run(&pool, [&document, page] { return readPage(*document, page); }));

    QList<int> layered;
    QList<QList<RecognisedLine>> layers;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        PageReading reading = readings[i].result();
        if (reading.failure) {
            pool.waitForDone();
            std::rethrow_exception(reading.failure);
        }
        if (!reading.lines.isEmpty()) {
            layered.append(withoutText[i]);
            layers.append(reading.lines);
        }
        if (ctx.progress) ctx.progress(format(localize("%d %%"), static_cast<int>((i + 1) * 100 / readings.size())));
    }
    if (layered.isEmpty()) throw ToolError(localize("No text found"));

    const QList<QSizeF> allSizes = visiblePageSizes(*document);
    QList<QSizeF> sizes;
    QList<int> pageFor(document->pageCount(), -1);
    for (qsizetype i = 0; i < layered.size(); ++i) {
        pageFor[layered[i]] = static_cast<int>(i);
        sizes.append(allSizes[layered[i]]);
    }
    TemporaryFile overlay{tempURL(ctx, QStringLiteral("pdf"))};
    drawOverlayPdf(overlay.path, sizes,
                   [&](QPainter& painter, int i, QSizeF size) { addTextLayer(painter, size, layers[i]); });
    return savePdf(
        ctx,
        [&](const QString& temp) {
            platform::writePdfWithOverlay(path, {overlay.path, pageFor, true}, temp);
        },
        path, QStringLiteral(" searchable"), document->pageCount());
}

QString numberPages(const JobContext& ctx, const QString& path)
{
    const auto document = openPdfToRewrite(path);
    const QList<QSizeF> sizes = visiblePageSizes(*document);
    if (sizes.isEmpty()) throw notSaved();
    TemporaryFile overlay{tempURL(ctx, QStringLiteral("pdf"))};
    drawOverlayPdf(overlay.path, sizes,
                   [](QPainter& painter, int i, QSizeF size) { stampPageNumbers(painter, size, i); });
    QList<int> pageFor;
    for (int i = 0; i < sizes.size(); ++i) pageFor.append(i);
    return savePdf(
        ctx,
        [&](const QString& temp) {
            platform::writePdfWithOverlay(path, {overlay.path, pageFor, false}, temp);
        },
        path, QStringLiteral(" numbered"), document->pageCount());
}

QString organizePages(const JobContext& ctx, const QString& path, const QList<PageEdit>& edits)
{
    const auto document = openPdfToRewrite(path);
    QList<platform::PdfPagePick> picks;
    for (const PageEdit& edit : edits) {
        if (edit.page < 0 || edit.page >= document->pageCount()) throw ToolError(localize("This file can't be read"));
        picks.append({0, edit.page, edit.turn});
    }
    return savePdf(
        ctx, [&](const QString& temp) { platform::writePdfPages({path}, picks, temp); }, path,
        QStringLiteral(" organized"), int(picks.size()));
}

namespace {

QStringList pageTextsOf(QPdfDocument& document)
{
    QStringList pages;
    for (int page = 0; page < document.pageCount(); ++page) {
        QString text = document.getAllText(page).text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        pages.append(text);
    }
    return pages;
}

} // namespace

QString extractPdfText(const JobContext& ctx, const QString& path, DocFormat format)
{
    const auto document = openPDF(path);
    const QString text = pageTextsOf(*document).join(QChar(0x0c));
    if (text.trimmed().isEmpty()) throw ToolError(localize("No text found. If it's a scan, make it searchable first."));
    return writeDocument(ctx, *plainTextDocument(text), format, path);
}

QString pdfText(const QString& path)
{
    const auto document = openPDF(path);
    const QString text = pageTextsOf(*document).join(QStringLiteral("\n\n")).trimmed();
    if (text.isEmpty()) throw ToolError(localize("No text found"));
    return text;
}

} // namespace kestrove
