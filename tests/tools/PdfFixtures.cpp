/*
 * Makes the PDFs and scan pictures the PDF tests start from, and reads back the text, font maps
 * and images of finished files. Plain pages are drawn with QPainter on a QPdfWriter, while PDFs
 * whose inner structure matters are put together as a list of objects for writeBarePdf. References
 * in those lists count positions from 1, so inserting or moving an object means changing the
 * references to it and to those after it. Text and passwords are read through QPdfDocument, stored
 * objects through qpdf.
 */
#include "tools/PdfFixtures.h"

#include "support/BarePdf.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QRegularExpression>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>

#include <gtest/gtest.h>

namespace kestrove::test {

// The three folders are siblings, so temporary files and downloads never show up when a test lists
// the files folder.
PdfPlace::PdfPlace()
{
    QDir root(dir.path());
    root.mkpath(QStringLiteral("files"));
    root.mkpath(QStringLiteral("tmp"));
    root.mkpath(QStringLiteral("downloads"));
    ctx.temporaryFolder = root.filePath(QStringLiteral("tmp"));
    ctx.downloadsFolder = root.filePath(QStringLiteral("downloads"));
}

// Only builds the path; nothing is created or checked.
QString PdfPlace::file(const QString& name) const
{
    return QDir(dir.path()).filePath(QStringLiteral("files/") + name);
}

// Folders are listed along with files, so a result that is a folder counts too. The order by name
// lets tests compare whole lists.
QStringList PdfPlace::names(const QString& folder) const
{
    QDir d(folder.isEmpty() ? QDir(dir.path()).filePath(QStringLiteral("files")) : folder);
    return d.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList PdfPlace::temporaryItems() const
{
    return names(ctx.temporaryFolder);
}

namespace {

// The exact match keeps the size as given instead of replacing it with a nearby standard one, and
// without margins the painter's origin is the corner of the page. Both callers set this before the
// painter starts, so the first page has it as well.
void setPage(QPdfWriter& writer, QSizeF size)
{
    writer.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

} // namespace

void makeTextPdf(const QString& path, const QStringList& pages, QSizeF size)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the positions and page sizes below are
    // in points.
    writer.setResolution(72);
    setPage(writer, size);
    // Declared after the writer and so destroyed before it, which ends the painting and completes
    // the PDF while the writer still exists.
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(20);
    painter.setFont(font);
    for (int i = 0; i < pages.size(); ++i) {
        // The writer begins with a page of its own; a call before the first text would leave a
        // blank page in front.
        if (i > 0) writer.newPage();
        painter.drawText(QPointF(60, 100), pages[i]);
    }
}

QImage scanOf(const QStringList& lines, QSizeF pointSize)
{
    // Points to pixels at 200 dpi: A4 at 595 × 842 points gives an image of 1653 × 2339.
    const double scale = 200.0 / 72.0;
    QImage image((pointSize * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels doesn't depend on the image's own resolution; 60 pixels at 200 dpi are 21.6
    // points.
    font.setPixelSize(60);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Lines are not wrapped and the baselines lie 110 pixels apart from 250 on, so an A4 page has
    // room for 19 of them.
    for (int i = 0; i < lines.size(); ++i) painter.drawText(QPointF(150, 250 + i * 110), lines[i]);
    return image;
}

void makeScanPdf(const QString& path, const QList<QImage>& pages, QSizeF size)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    setPage(writer, size);
    QPainter painter(&writer);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) writer.newPage();
        // The picture is stretched to the page, so one with other proportions comes out distorted.
        painter.drawImage(QRectF(QPointF(0, 0), size), pages[i]);
    }
}

void makeRawPdf(const QString& path, const QString& mediaBox, const QString& cropBox, int rotate,
                const QByteArray& content)
{
    // The two boxes are filled in together, then the rotation takes the remaining %3. The page
    // refers to its content as object 4 and its font as object 5, which are the last two entries.
    // The stream length counts the content alone, without the line break before endstream.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [%1] /CropBox [%2] /Rotate %3 "
                       "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>")
            .arg(mediaBox, cropBox)
            .arg(rotate)
            .toLatin1(),
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    kestrove::testing::writeBarePdf(path, objects);
}

void makeWholeFontPdf(const QString& path, const QStringList& pages, bool withLink, bool withOutline)
{
    QFile fontFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // On failure this returns from the helper only: the test is marked as failed and goes on, with
    // no PDF written. The assertion is also why the function must return void.
    ASSERT_TRUE(fontFile.open(QIODevice::ReadOnly)) << "fonts-dejavu-core is missing";
    const QByteArray whole = fontFile.readAll();
    // Flate-packed, as such a file would hold it (qCompress puts the length before the zlib data).
    const QByteArray font = qCompress(whole, 9).mid(4);
    const int count = int(pages.size());
    // Objects: 1 catalog, 2 pages, 3 font, 4 descriptor, 5 font file, 6 outline root, 7 link,
    // then per page its page, its content and its outline entry.
    const auto pageRef = [](int i) { return QByteArray::number(8 + 3 * i) + " 0 R"; };
    // Pages are every third object from 8 on: three pages give "8 0 R 11 0 R 14 0 R".
    QByteArray kids;
    for (int i = 0; i < count; ++i) kids += pageRef(i) + ' ';
    // The glyphs' own advances, as a typesetter states them.
    QFont metricsFont(QStringLiteral("DejaVu Sans"));
    // PDF font widths are in thousandths of the font size, so measuring at 1000 pixels gives them
    // directly.
    metricsFont.setPixelSize(1000);
    const QFontMetricsF metrics(metricsFont);
    QByteArray widths;
    // One width for each code from 32 to 126, 95 in all, matching FirstChar and LastChar in the
    // font object.
    for (int c = 32; c <= 126; ++c) widths += QByteArray::number(qRound(metrics.horizontalAdvance(QChar(c)))) + ' ';
    // The outline root and the link are written even when the flags leave them unreferenced, which
    // keeps the numbers of the page objects fixed. For the font stream, Length is the packed size
    // and Length1 the unpacked one.
    QList<QByteArray> objects{
        withOutline ? "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /PageMode /UseOutlines >>"
                    : "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" + widths +
            "] /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
        "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 5 0 R >>",
        "<< /Length " + QByteArray::number(font.size()) + " /Length1 " + QByteArray::number(whole.size()) +
            " /Filter /FlateDecode >>\nstream\n" + font + "\nendstream",
        "<< /Type /Outlines /First " + QByteArray::number(10) + " 0 R /Last " +
            QByteArray::number(10 + 3 * (count - 1)) + " 0 R /Count " + QByteArray::number(count) + " >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 700 300 730] /Border [0 0 0] "
        "/A << /S /URI /URI (https://example.org/) >> >>",
    };
    // Each round must append page, content and outline entry in this order, because their numbers
    // are worked out as 8, 9 and 10 plus 3 × i. The second page is thus made of objects 11, 12 and
    // 13.
    for (int i = 0; i < count; ++i) {
        // The text goes into a PDF string unescaped, so it has to be Latin-1 without backslashes
        // or unpaired parentheses. The position counts from the bottom: 760 of 842 is near the
        // top.
        const QByteArray content = "BT /F1 20 Tf 72 760 Td (" + pages[i].toLatin1() + ") Tj ET";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents " +
                       QByteArray::number(9 + 3 * i) + " 0 R" +
                       (withLink && i == 0 ? QByteArray(" /Annots [7 0 R]") : QByteArray()) + " >>");
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
        QByteArray entry = "<< /Title (Page " + QByteArray::number(i + 1) + ") /Parent 6 0 R /Dest [" + pageRef(i) +
                           " /XYZ null null null]";
        // The entries form a chain: with three pages they are objects 10, 13 and 16, and only the
        // middle one has both neighbours.
        if (i > 0) entry += " /Prev " + QByteArray::number(10 + 3 * (i - 1)) + " 0 R";
        if (i + 1 < count) entry += " /Next " + QByteArray::number(10 + 3 * (i + 1)) + " 0 R";
        objects.append(entry + " >>");
    }
    kestrove::testing::writeBarePdf(path, objects);
}

// The password has to be set before loading, when it is needed. A failed load is not reported
// here; callers look at the document's error.
std::unique_ptr<QPdfDocument> load(const QString& path, const QString& password)
{
    auto document = std::make_unique<QPdfDocument>();
    if (!password.isEmpty()) document->setPassword(password);
    document->load(path);
    return document;
}

// A PDF that can't be opened has no pages and gives an empty list, so a comparison with expected
// texts fails.
QStringList pageTexts(const QString& path)
{
    auto document = load(path);
    QStringList texts;
    for (int page = 0; page < document->pageCount(); ++page) texts << document->getAllText(page).text().trimmed();
    return texts;
}

} // namespace kestrove::test

namespace kestrove::test {

QString mappedText(const QString& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    // The destinations of bfchar and bfrange entries: the hex strings that follow a source code
    // on the same line.
    static const QRegularExpression entry(QStringLiteral(R"(<[0-9A-Fa-f]+>\s*(?:<[0-9A-Fa-f]+>\s*)?<([0-9A-Fa-f]+)>)"));
    QString mapped;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        // A stream keeps its entries in a separate dictionary; other objects are looked at
        // directly. All objects are visited, whether or not a page uses them.
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
        if (!dict.isDictionary() || !dict.hasKey("/ToUnicode")) continue;
        QPDFObjectHandle map = dict.getKey("/ToUnicode");
        if (!map.isStream()) continue;
        // Unpacks the usual compression filters, so that the map can be searched as text.
        const auto data = map.getStreamData(qpdf_dl_generalized);
        const QString cmap = QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()),
                                                 static_cast<qsizetype>(data->getSize()));
        for (const auto& match : entry.globalMatch(cmap)) {
            const QString hex = match.captured(1);
            // Four hex digits make one UTF-16 unit: 00660069 becomes "fi". A shorter rest at the
            // end is dropped.
            for (qsizetype i = 0; i + 4 <= hex.size(); i += 4) mapped += QChar(hex.mid(i, 4).toUShort(nullptr, 16));
            mapped += u' ';
        }
    }
    return mapped;
}

QList<QList<QSize>> pageImageSizes(const QString& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    QList<QList<QSize>> pages;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QList<QSize> sizes;
        // These are pixel sizes as stored, not sizes on the page, and they come in the order of
        // the resource names.
        for (auto& [name, image] : page.getImages()) {
            auto dict = image.getDict();
            sizes.append(QSize(int(dict.getKey("/Width").getIntValue()), int(dict.getKey("/Height").getIntValue())));
        }
        // Pages without images add an empty list, so the index stays the page's position.
        pages.append(sizes);
    }
    return pages;
}

bool hasLigatures(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0xfb00 && c.unicode() <= 0xfb06; });
}

} // namespace kestrove::test
