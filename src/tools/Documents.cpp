#include "tools/Documents.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/PlatformError.h"
#include "platform/text/Office.h"
#include "platform/text/Windows1254.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QUrl>

#include <algorithm>

namespace kestrove {

namespace {

constexpr QChar formFeed(0x0c);
constexpr QChar objectReplacement(0xfffc);
const QSizeF a4Page(595, 842);
constexpr double sideMargin = 56;
constexpr double topMargin = 60;
const QSizeF textArea(595 - 2 * sideMargin, 842 - 2 * topMargin);

ToolError unreadable()
{
    return ToolError(localize("This file can't be read"));
}
ToolError notSaved()
{
    return ToolError(localize("The result couldn't be saved"));
}
ToolError tookTooLong()
{
    return ToolError(format(localize("%@ took too long and was stopped"), QStringLiteral("LibreOffice")));
}

// LibreOffice's time for one conversion: two minutes, or the job's own limit.
int officeLimitMs(const JobContext& ctx)
{
    return ctx.toolTimeLimit ? int(std::clamp<qint64>(ctx.toolTimeLimit->count(), 1, 120000)) : 120000;
}

// A rich-text document that never loads what its text refers to, from the disk or anywhere
// else. A picture written inline as a data: address is part of the text itself and is shown;
// word-processor files read through LibreOffice carry their pictures that way.
class IsolatedDocument final : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource || name.scheme().compare(u"data", Qt::CaseInsensitive) != 0) return {};
        const QString address = name.path(QUrl::FullyDecoded);
        const qsizetype comma = address.indexOf(u',');
        if (comma < 0) return {};
        const QString header = address.left(comma);
        const QByteArray payload = address.mid(comma + 1).toLatin1();
        return header.endsWith(u";base64", Qt::CaseInsensitive) ? QByteArray::fromBase64(payload)
                                                                : QByteArray::fromPercentEncoding(payload);
    }
};

QFont bodyFont()
{
    QFont font = QFontDatabase::families().contains(QStringLiteral("Helvetica Neue"))
                     ? QFont(QStringLiteral("Helvetica Neue"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(12);
    return font;
}

std::unique_ptr<QTextDocument> plainDocument(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    auto document = std::make_unique<IsolatedDocument>();
    const QFont font = bodyFont();
    document->setDefaultFont(font);
    QTextCharFormat format;
    format.setFont(font);
    QTextCursor(document.get()).insertText(text, format);
    return document;
}

// Every form feed becomes the start of a block that begins a new page.
void formFeedsToPageBreaks(QTextDocument& document)
{
    for (QTextCursor found = document.find(QString(formFeed)); !found.isNull();
         found = document.find(QString(formFeed), found)) {
        found.removeSelectedText();
        found.insertBlock();
        QTextBlockFormat format = found.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        found.setBlockFormat(format);
    }
}

// Ligature glyphs have no letters of their own in the PDF: readers and copies give "ﬁ" for
// "fi". Text is laid out letter by letter wherever the script allows it (Latin, Turkish), so
// that what is extracted is what was written.
void withoutLigatures(QTextDocument& document)
{
    QFont font = document.defaultFont();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    document.setDefaultFont(font);
    QTextCharFormat format;
    format.setFontStyleStrategy(font.styleStrategy());
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
}

// Passes what the text layout draws for one page on to the PDF painter, except text that
// belongs to another page. Qt's layout culls what lies outside its clip by whole paragraphs,
// and within a paragraph it still draws the last line above the clip: hidden by the clip, such
// a line would yet be written into the page and found again by search and copy. A line here
// belongs to the page that holds its baseline.
class PageText final : public QPaintEngine {
public:
    PageText(QPainter& target, const QTransform& base, double top, double bottom)
        : QPaintEngine(QPaintEngine::AllFeatures), target_(target), base_(base), top_(top), bottom_(bottom)
    {}

    bool begin(QPaintDevice*) override
    {
        transform_ = QTransform();
        target_.setTransform(base_);
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& change) override
    {
        const DirtyFlags flags = change.state();
        if (flags & DirtyPen) target_.setPen(change.pen());
        if (flags & DirtyBrush) target_.setBrush(change.brush());
        if (flags & DirtyBrushOrigin) target_.setBrushOrigin(change.brushOrigin());
        if (flags & DirtyFont) target_.setFont(change.font());
        if (flags & DirtyBackground) target_.setBackground(change.backgroundBrush());
        if (flags & DirtyBackgroundMode) target_.setBackgroundMode(change.backgroundMode());
        if (flags & DirtyHints) target_.setRenderHints(change.renderHints());
        if (flags & DirtyCompositionMode) target_.setCompositionMode(change.compositionMode());
        if (flags & DirtyOpacity) target_.setOpacity(change.opacity());
        if (flags & DirtyTransform) {
            transform_ = change.transform();
            target_.setTransform(transform_ * base_);
        }
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const double baseline = transform_.map(p).y();
        if (baseline >= top_ && baseline < bottom_) target_.drawTextItem(p, item);
    }

    using QPaintEngine::drawEllipse;
    using QPaintEngine::drawLines;
    using QPaintEngine::drawPoints;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;
    void drawRects(const QRectF* rects, int count) override { target_.drawRects(rects, count); }
    void drawLines(const QLineF* lines, int count) override { target_.drawLines(lines, count); }
    void drawEllipse(const QRectF& r) override { target_.drawEllipse(r); }
    void drawPath(const QPainterPath& path) override { target_.drawPath(path); }
    void drawPoints(const QPointF* points, int count) override { target_.drawPoints(points, count); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        switch (mode) {
        case PolylineMode: target_.drawPolyline(points, count); break;
        case ConvexMode: target_.drawConvexPolygon(points, count); break;
        case OddEvenMode: target_.drawPolygon(points, count, Qt::OddEvenFill); break;
        case WindingMode: target_.drawPolygon(points, count, Qt::WindingFill); break;
        }
    }
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override
    {
        target_.drawPixmap(r, pixmap, source);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& offset) override
    {
        target_.drawTiledPixmap(r, pixmap, offset);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& source, Qt::ImageConversionFlags flags) override
    {
        target_.drawImage(r, image, source, flags);
    }

private:
    QPainter& target_;
    QTransform base_;
    QTransform transform_;
    double top_;
    double bottom_;
};

// A device that draws through PageText, with the measures of the PDF it ends in.
class PageTextDevice final : public QPaintDevice {
public:
    PageTextDevice(PageText& engine, const QPaintDevice& like) : engine_(engine), like_(like) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return like_.width();
        case PdmHeight: return like_.height();
        case PdmWidthMM: return like_.widthMM();
        case PdmHeightMM: return like_.heightMM();
        case PdmNumColors: return like_.colorCount();
        case PdmDepth: return like_.depth();
        case PdmDpiX: return like_.logicalDpiX();
        case PdmDpiY: return like_.logicalDpiY();
        case PdmPhysicalDpiX: return like_.physicalDpiX();
        case PdmPhysicalDpiY: return like_.physicalDpiY();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    PageText& engine_;
    const QPaintDevice& like_;
};

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw PlatformError(file.errorString());
    return file.readAll();
}

const QRegularExpression& scriptElements()
{
    // A script's source is not the page's text: the element goes with its content, up to its
    // end tag or, for one left open, the end of the page.
    static const QRegularExpression pattern(QStringLiteral(R"((?is)<script\b[^>]*>.*?(</script\s*>|$))"));
    return pattern;
}

// A word-processor file as rich text, through LibreOffice's HTML with pictures inline.
std::unique_ptr<QTextDocument> readThroughOffice(const JobContext& ctx, const QString& path)
{
    const QString html = tempURL(ctx, QStringLiteral("html"));
    try {
        platform::convertWithOffice(path, platform::OfficeOutput::html, html, ctx.temporaryFolder, officeLimitMs(ctx));
    } catch (const platform::OfficeTimedOut&) {
        QFile::remove(html);
        throw tookTooLong();
    } catch (const PlatformError&) {
        QFile::remove(html);
        throw unreadable();
    }
    const QByteArray bytes = readWhole(html);
    QFile::remove(html);
    return htmlDocument(QString::fromUtf8(bytes).remove(scriptElements()));
}

} // namespace

QString decodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return platform::decodeWindows1254(bytes).value_or(QString());
}

QString cleanHtml(const QString& html)
{
    static const QRegularExpression openingTags(QStringLiteral(R"((?is)<(script|iframe|link|object|embed)\b[^>]*>)"));
    static const QRegularExpression loadingAttributes(
        QStringLiteral(R"((?i)\b(src|srcset|background|poster)\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))"));
    static const QRegularExpression styleReferences(QStringLiteral(R"((?i)(url\s*\([^)]*\)|@import[^;]*;))"));
    QString cleaned = html;
    cleaned.remove(scriptElements());
    cleaned.remove(openingTags);
    cleaned.remove(loadingAttributes);
    cleaned.remove(styleReferences);
    return cleaned;
}

std::unique_ptr<QTextDocument> htmlDocument(const QString& html)
{
    auto document = std::make_unique<IsolatedDocument>();
    document->setHtml(html);
    return document;
}

namespace {

bool isWebPage(const QString& extension)
{
    return extension == u"html" || extension == u"htm";
}
bool isPlainText(const QString& extension)
{
    return extension == u"txt" || extension == u"md" || extension == u"markdown";
}

// The file LibreOffice reads for a word-processor document: the file itself, or the text of a
// rich-text package (kept in TXT.rtf). Empty for web pages and plain texts, which Qt reads.
QString officeSource(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        const QString inside = QDir(path).filePath(QStringLiteral("TXT.rtf"));
        if (!QFileInfo(inside).isFile()) throw unreadable();
        return inside;
    }
    const QString extension = info.suffix().toLower();
    return isWebPage(extension) || isPlainText(extension) ? QString() : path;
}

// A word-processor file as LibreOffice prints it: its own pages, margins and fonts, which rich
// text can't carry over.
QString officePdf(const JobContext& ctx, const QString& source, const QString& original)
{
    // A file that can't be read fails with the system's own words; an empty one has no pages.
    if (readWhole(source).isEmpty()) throw unreadable();
    const QString temp = tempURL(ctx, QStringLiteral("pdf"));
    try {
        platform::convertWithOffice(source, platform::OfficeOutput::pdf, temp, ctx.temporaryFolder, officeLimitMs(ctx));
    } catch (const platform::OfficeTimedOut&) {
        QFile::remove(temp);
        throw tookTooLong();
    } catch (const PlatformError&) {
        QFile::remove(temp);
        throw unreadable();
    }
    return placeResult(ctx, temp, original, QString());
}

} // namespace

std::unique_ptr<QTextDocument> readDocument(const JobContext& ctx, const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    const QString office = officeSource(path);
    std::unique_ptr<QTextDocument> document;
    if (!office.isEmpty()) {
        // A file that can't be read fails with the system's own words; an empty one holds no
        // document at all (LibreOffice would make a blank page of it).
        if (readWhole(office).isEmpty()) throw unreadable();
        document = readThroughOffice(ctx, office);
    } else if (isWebPage(extension)) {
        document = htmlDocument(cleanHtml(decodeText(readWhole(path))));
    } else {
        document = plainDocument(decodeText(readWhole(path)));
    }
    if (document->isEmpty()) throw unreadable();
    return document;
}

QString convertDocument(const JobContext& ctx, const QString& path, DocFormat format)
{
    if (format == DocFormat::pdf) {
        const QString office = officeSource(path);
        if (!office.isEmpty()) return officePdf(ctx, office, path);
    }
    const auto document = readDocument(ctx, path);
    return writeDocument(ctx, *document, format, path);
}

void renderTextToPdf(const QTextDocument& text, const QString& target)
{
    // The copy asks its parent for anything it has to load, and Qt loads nothing from the disk
    // for a document whose parent is a document: the copy is as isolated as the original.
    IsolatedDocument parent;
    QTextDocument* copy = text.clone(&parent);
    formFeedsToPageBreaks(*copy);
    withoutLigatures(*copy);
    if (copy->isEmpty()) throw notSaved();

    QPdfWriter writer(target);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Kestrove"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    copy->documentLayout()->setPaintDevice(&writer);
    copy->setDocumentMargin(0);
    copy->setPageSize(textArea);

    QPainter painter;
    if (!painter.begin(&writer)) throw notSaved();
    const int pages = copy->pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage()) throw notSaved();
        const QRectF area(QPointF(0, page * textArea.height()), textArea);
        painter.save();
        painter.setClipRect(QRectF(QPointF(sideMargin, topMargin), textArea));
        PageText engine(painter, QTransform::fromTranslate(sideMargin, topMargin - area.top()), area.top(),
                        area.bottom());
        PageTextDevice device(engine, writer);
        QPainter pagePainter(&device);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = area;
        // Text without a colour of its own prints black, whatever the desktop's colours are.
        context.palette.setColor(QPalette::Text, Qt::black);
        copy->documentLayout()->draw(&pagePainter, context);
        pagePainter.end();
        painter.restore();
    }
    if (!painter.end()) throw notSaved();
    // The PDF writer doesn't report a disk that filled up under it: read the file back.
    QPdfDocument written;
    if (written.load(target) != QPdfDocument::Error::None || written.pageCount() != pages) throw notSaved();
}

QString writeDocument(const JobContext& ctx, const QTextDocument& text, DocFormat format, const QString& original)
{
    switch (format) {
    case DocFormat::pdf: {
        const QString temp = tempURL(ctx, QStringLiteral("pdf"));
        try {
            renderTextToPdf(text, temp);
        } catch (...) {
            QFile::remove(temp);
            throw;
        }
        return placeResult(ctx, temp, original, QString());
    }
    case DocFormat::word: {
        IsolatedDocument parent;
        QTextDocument* copy = text.clone(&parent);
        formFeedsToPageBreaks(*copy);
        const QString odf = tempURL(ctx, QStringLiteral("odt"));
        const QString temp = tempURL(ctx, QStringLiteral("docx"));
        QTextDocumentWriter writer(odf, "odf");
        const bool written = writer.write(copy);
        try {
            if (!written) throw notSaved();
            platform::convertWithOffice(odf, platform::OfficeOutput::docx, temp, ctx.temporaryFolder,
                                        officeLimitMs(ctx));
        } catch (const platform::OfficeTimedOut&) {
            QFile::remove(odf);
            QFile::remove(temp);
            throw tookTooLong();
        } catch (const std::exception&) {
            QFile::remove(odf);
            QFile::remove(temp);
            throw notSaved();
        }
        QFile::remove(odf);
        return placeResult(ctx, temp, original, QString());
    }
    case DocFormat::text: {
        QString plain = text.toPlainText();
        plain.replace(formFeed, QStringLiteral("\n\n"));
        plain.remove(objectReplacement);
        const QString temp = tempURL(ctx, QStringLiteral("txt"));
        const QByteArray bytes = plain.toUtf8();
        QSaveFile file(temp);
        // A full disk must not leave a cut-off text to be placed as the result.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            file.cancelWriting();
            QFile::remove(temp);
            throw notSaved();
        }
        return placeResult(ctx, temp, original, QString());
    }
    }
    throw notSaved();
}

std::unique_ptr<QTextDocument> plainTextDocument(const QString& text)
{
    return plainDocument(text);
}

} // namespace kestrove
