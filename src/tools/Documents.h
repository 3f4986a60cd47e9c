#pragma once

#include "core/Action.h"
#include "tools/JobContext.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QTextDocument;

namespace kestrove {

// A document (web page, plain or Markdown text, word-processor file) converted to a PDF, a Word
// document or a plain text file, keeping its base name: letter.html becomes letter.pdf.
QString convertDocument(const JobContext& ctx, const QString& path, DocFormat format);

// Rich text written in a format and placed with the original's base name. Form feeds are page
// breaks: new pages in a PDF or Word file, blank lines in plain text.
QString writeDocument(const JobContext& ctx, const QTextDocument& text, DocFormat format, const QString& original);

// The rich text laid out on A4 pages (595 × 842 pt) inside margins of 56 pt at the sides and
// 60 pt at the top and bottom, text without a colour of its own in black. Throws "The result
// couldn't be saved" when nothing could be laid out or written.
void renderTextToPdf(const QTextDocument& text, const QString& target);

// The rich text of a document. HTML and text are read by Qt; doc, docx, odt and rtf by
// LibreOffice. Nothing a document refers to is ever loaded: no picture, style sheet or frame,
// local or remote (pictures held inside a word-processor file stay). Throws "This file can't be
// read" when the document is empty or can't be read.
std::unique_ptr<QTextDocument> readDocument(const JobContext& ctx, const QString& path);

// Text as one run in the body font (Helvetica Neue 12 pt, else the desktop's font at 12 pt).
std::unique_ptr<QTextDocument> plainTextDocument(const QString& text);

// A rich-text document of HTML that loads nothing it refers to.
std::unique_ptr<QTextDocument> htmlDocument(const QString& html);

// HTML without scripts (their content included), frames, linked resources, embedded objects,
// attributes that load a resource, and style-sheet references and imports.
QString cleanHtml(const QString& html);

// Text bytes as UTF-8 when they are valid UTF-8, else as Windows-1254 (Turkish), else empty.
QString decodeText(const QByteArray& bytes);

} // namespace kestrove
