#pragma once

#include "core/Action.h"
#include "tools/JobContext.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class QPainter;
class QPdfDocument;

namespace kestrove {

// One entry of the page editor's list: a page of the original (from 0) and an extra turn in
// degrees added to that page's own rotation. The list's order is the new document's order; a
// page may appear more than once or not at all.
struct PageEdit {
    QUuid id = QUuid::createUuid();
    int page = 0;
    int turn = 0;
};

// Whether two page lists are the same: the same length, and the same page, turn and id at every
// place.
bool pageEditsEqual(const QList<PageEdit>& a, const QList<PageEdit>& b);

// A line of recognised text: its text and its box in unit coordinates of the page as the reader
// sees it (0 to 1 both ways, origin at the top left).
struct RecognisedLine {
    QString text;
    QRectF box;
};

// Opens a PDF for reading and rendering. Throws "This file can't be read" when it can't be
// opened and "This PDF is locked" when it needs a password.
std::unique_ptr<QPdfDocument> openPDF(const QString& path);
// The same for a PDF whose pages are to be written into a new one: it must also read soundly
// in the PDF library that writes it, else "This file can't be read".
std::unique_ptr<QPdfDocument> openPdfToRewrite(const QString& path);

// Whether the file is a PDF that opens only with a password.
bool isLockedPDF(const QString& path);

// Writes a document through `write` into a temporary PDF and places it beside the original with
// the suffix. A failed write, or a result that doesn't read back soundly with `pages` pages (0:
// as many as the writer counted, at least one): "The result couldn't be saved".
QString savePdf(const JobContext& ctx, const std::function<void(const QString& temp)>& write, const QString& original,
                const QString& suffix, int pages);
// The same where the writer itself says how many pages it wrote.
QString savePdf(const JobContext& ctx, const std::function<int(const QString& temp)>& write, const QString& original,
                const QString& suffix);

// All pages of the PDFs, in drop order, as one PDF named after the first with " merged".
QString mergePDFs(const JobContext& ctx, const QStringList& paths);

// The PDF with its page images recompressed and its objects packed, or for a PDF with text
// rewritten by Ghostscript when that copy keeps everything and is smaller; kept only when
// clearly smaller (" compressed").
QString compressPDF(const JobContext& ctx, const QString& path);

// Pages without text recognised (English and Turkish) and given an invisible text layer that
// lines up with what the reader sees (" searchable"). Throws "This PDF is already searchable"
// when every page has text, "No text found" when recognition finds nothing.
QString makeSearchable(const JobContext& ctx, const QString& path);

// Every page numbered at the bottom centre, the first with 1 (" numbered").
QString numberPages(const JobContext& ctx, const QString& path);

// The PDF rebuilt from the editor's page list (" organized").
QString organizePages(const JobContext& ctx, const QString& path, const QList<PageEdit>& edits);

// The text of a PDF as a document of the format, pages apart (a form feed between them), named
// after the PDF: report.pdf becomes report.docx. Throws "No text found. If it's a scan, make it
// searchable first." when it has none.
QString extractPdfText(const JobContext& ctx, const QString& path, DocFormat format);

// The text of the whole PDF, pages in order with a blank line between them, trimmed. Throws
// "No text found" when it has none.
QString pdfText(const QString& path);

// The pages of a PDF as the reader sees them: size in points, rotation applied.
QList<QSizeF> visiblePageSizes(QPdfDocument& document);

// Draws one overlay PDF at `target`, page i the size of sizes[i], through draw(painter, i,
// size) in points with the origin at the top left. Throws "The result couldn't be saved".
void drawOverlayPdf(const QString& target, const QList<QSizeF>& sizes,
                    const std::function<void(QPainter&, int, QSizeF)>& draw);

// The page number n + 1 in 11 pt grey, centred, its baseline 22 pt above the bottom edge.
void stampPageNumbers(QPainter& painter, QSizeF page, int n);

// The recognised lines as text, each in a size taken from its box's height and stretched over
// its width; the overlay that carries it is laid on the page with its text made invisible.
void addTextLayer(QPainter& painter, QSizeF page, const QList<RecognisedLine>& lines);

} // namespace kestrove
