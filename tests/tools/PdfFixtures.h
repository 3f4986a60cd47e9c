#pragma once

// PDFs, scans and a job context made by the tests themselves.

#include "tools/JobContext.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QPdfDocument;

namespace kestrove::test {

inline const QSizeF a4{595, 842};

// A folder of its own for one test: originals in `files`, results placed beside them, the
// temporary folder and Downloads inside it too.
struct PdfPlace {
    QTemporaryDir dir;
    JobContext ctx;
    PdfPlace();
    QString file(const QString& name) const;
    // The names in a folder (default: the files folder), sorted.
    QStringList names(const QString& folder = {}) const;
    QStringList temporaryItems() const;
};

// One page per text, drawn as real text in 20 pt.
void makeTextPdf(const QString& path, const QStringList& pages, QSizeF size = a4);

// A picture of printed lines, as a scanner would give it: black text on white at 200 dpi.
QImage scanOf(const QStringList& lines, QSizeF pointSize = a4);
// One page per picture, each picture filling its page; no text of any kind.
void makeScanPdf(const QString& path, const QList<QImage>& pages, QSizeF size = a4);

// A PDF written byte by byte: one page with the given boxes and rotation, the content stream as
// given (Helvetica as /F1).
void makeRawPdf(const QString& path, const QString& mediaBox, const QString& cropBox, int rotate,
                const QByteArray& content);

// Every text the fonts of a PDF map their glyphs to (their ToUnicode maps), joined: what a
// reader such as pdftotext or a copy gives for the glyphs the file shows.
QString mappedText(const QString& path);
// The stored size of each page's images, page by page.
QList<QList<QSize>> pageImageSizes(const QString& path);
// Whether a text holds one of the Latin ligature characters (U+FB00 to U+FB06).
bool hasLigatures(const QString& text);

// A text PDF as typesetting programs write them: one page per text, in DejaVu Sans embedded
// whole (three quarters of a megabyte, where a subset would do), a link to a web page on the
// first page and, with `withOutline`, an outline entry for every page. `withLink` false leaves
// the link out.
void makeWholeFontPdf(const QString& path, const QStringList& pages, bool withLink = true, bool withOutline = false);

std::unique_ptr<QPdfDocument> load(const QString& path, const QString& password = {});
// The text of every page, trimmed.
QStringList pageTexts(const QString& path);

} // namespace kestrove::test
