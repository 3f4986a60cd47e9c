/*
 * Converts small documents between text, PDF and Word formats and reads the results back to check
 * words, page layout, fonts and colours. A PdfPlace gives a test its folder and the context the
 * converters take; a source is written there, converted, and the result opened by the path that
 * comes back. PDFs are checked both by their text and by their pixels, since a picture or a colour
 * doesn't show in the text. Refusals are compared by their message, and often by the folder's file
 * names too, so that a failed conversion can't leave a result behind. The Word and template tests
 * need LibreOffice's soffice, which one test replaces with a script that hangs.
 */
#include "tools/Documents.h"

#include "core/FileKind.h"

#include "support/Failures.h"
#include "support/FakeTools.h"
#include "support/SmallDisk.h"
#include "support/TestServers.h"
#include "tools/PdfFixtures.h"
#include "tools/Pdfs.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrove {
using kestrove::testing::failureOf;

namespace {

using namespace test;

// Returns nothing because ASSERT_TRUE needs a void function. A failed open ends this helper but
// not the test that called it. The bytes are flushed when the QFile goes out of scope, so the file
// is complete for the caller.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as an empty text, so a missing result shows up as a mismatch
// in the comparison.
QString readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Draws at one pixel a point, so an A4 page is 595 x 842 and pixel positions can be compared with
// margins in points.
QImage renderPage(QPdfDocument& document, int page)
{
    QImage opaque(document.pagePointSize(page).toSize(), QImage::Format_RGB32);
    // A rendered page is transparent where the document gives no background. Without the white
    // under it those pixels would read as black and count as grey ink in the search for the rule.
    opaque.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when it is returned.
    QPainter(&opaque).drawImage(0, 0, document.render(page, opaque.size()));
    return opaque;
}

int pixelsLike(const QImage& image, const std::function<bool(QColor)>& like)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (like(image.pixelColor(x, y))) ++count;
    return count;
}

bool blue(QColor c)
{
    return c.blue() > 180 && c.red() < 80 && c.green() < 80;
}
// The limit is lower than for the other two colours because the style sheet's green, #00a000, has
// a green value of just 160.
bool green(QColor c)
{
    return c.green() > 120 && c.red() < 80 && c.blue() < 80;
}
bool red(QColor c)
{
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

// The rule: rows where grey ink runs along most of the text area's width, below the red cells
// of the table.
void expectRuleBelowTable(const QImage& page)
{
    // Ends as the last row that holds a red pixel. It stays -1 when the table wasn't drawn, which
    // the assertion below turns into a failure.
    int tableBottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (red(page.pixelColor(x, y))) tableBottom = y;
    ASSERT_GT(tableBottom, 0);
    // Black letters pass this test as well. What tells the rule from a line of text is how much of
    // the row is inked.
    const auto grey = [](QColor c) {
        return c.red() < 235 && std::abs(c.red() - c.green()) < 20 && std::abs(c.red() - c.blue()) < 20;
    };
    QList<int> ruleRows;
    for (int y = 0; y < page.height(); ++y) {
        int run = 0;
        for (int x = 0; x < page.width(); ++x) run += grey(page.pixelColor(x, y)) ? 1 : 0;
        // The text area is 595 - 2 * 56 = 483 pixels wide, so a row needs more than 434 grey ones.
        // Letters leave too many gaps to reach that.
        if (run > (595 - 2 * 56) * 9 / 10) ruleRows.append(y);
    }
    ASSERT_FALSE(ruleRows.isEmpty());
    // Checking the first and the last row together means that a wide grey line above the table's
    // bottom fails too, as does one 30 rows or more below it.
    EXPECT_GT(ruleRows.first(), tableBottom);
    EXPECT_LT(ruleRows.last(), tableBottom + 30);
}

// Local things a page could pull in: a blue picture and a style sheet that would turn every
// paragraph green.
struct Referenced {
    QString picture;
    QString styleSheet;
    // The files are really written, so that a page without blue or green shows that they weren't
    // loaded and not that they were missing. Had they been, the picture would bring a large blue
    // area and the sheet large green letters.
    explicit Referenced(const PdfPlace& place)
        : picture(QUrl::fromLocalFile(place.file("pic.png")).toString()),
          styleSheet(QUrl::fromLocalFile(place.file("style.css")).toString())
    {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(place.file("pic.png"));
        writeFile(place.file("style.css"), "p { color: #00a000; font-size: 40pt; }");
    }
};

TEST(ConvertDocument, AWebPageLoadsNothingAndLeavesOutItsScript)
{
    PdfPlace place;
    const Referenced referenced(place);
    // The picture is asked for twice, as a background and as an image, and the sheet twice, by
    // link and by @import. Passing both values to one arg() call fills them in a single pass, so a
    // percent sign inside a file URL isn't taken for another placeholder.
    const QString page =
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%2\"><style>@import url(\"%2\");</style>"
                       "<script>document.write('Script source words');</script></head>"
                       "<body style=\"background-image: url('%1')\"><p>Visible words</p>"
                       "<p><img src=\"%1\" width=\"200\" height=\"200\"></p>"
                       "<p><span style=\"color: #ff0000; font-size: 30pt\">Red words</span></p>"
                       "<SCRIPT type=\"text/javascript\">var hidden = 'Second script';</SCRIPT></body></html>")
            .arg(referenced.picture, referenced.styleSheet);
    writeFile(place.file("letter.html"), page.toUtf8());

    const QString pdf = convertDocument(place.ctx, place.file("letter.html"), DocFormat::pdf);
    EXPECT_EQ(QFileInfo(pdf).fileName(), "letter.pdf");
    auto document = load(pdf);
    ASSERT_EQ(document->pageCount(), 1);
    const QString text = document->getAllText(0).text();
    EXPECT_TRUE(text.contains("Visible words"));
    EXPECT_FALSE(text.contains("Script")) << text.toStdString();
    const QImage rendered = renderPage(*document, 0);
    EXPECT_EQ(pixelsLike(rendered, blue), 0);
    EXPECT_EQ(pixelsLike(rendered, green), 0);
    // Also shows that colours do reach the rendered page, without which the two zero counts above
    // would prove nothing.
    EXPECT_GT(pixelsLike(rendered, red), 20); // a colour the page gives its text stays

    const QString plain = readFile(convertDocument(place.ctx, place.file("letter.html"), DocFormat::text));
    EXPECT_TRUE(plain.contains("Visible words"));
    // Ignoring case covers both script blocks, "Script source words" and "Second script", as well
    // as a tag left in the text.
    EXPECT_FALSE(plain.contains("script", Qt::CaseInsensitive));
    // QTextDocument keeps this character in its plain text where an image stands, so a leftover
    // picture would show up as one.
    EXPECT_FALSE(plain.contains(QChar(0xfffc)));
}

// The reader itself loads nothing, so a reference the cleaning doesn't catch still goes nowhere.
TEST(ConvertDocument, TheHtmlReaderLoadsNothingOnItsOwn)
{
    PdfPlace place;
    const Referenced referenced(place);
    // The markup goes in with its link and image intact, with no call to cleanHtml before it, so
    // the result depends on the reader alone.
    const auto document =
        htmlDocument(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%2\"></head><body><p>Words</p>"
                                    "<p><img src=\"%1\" width=\"200\" height=\"200\"></p></body></html>")
                         .arg(referenced.picture, referenced.styleSheet));
    renderTextToPdf(*document, place.file("out.pdf"));
    auto pdf = load(place.file("out.pdf"));
    EXPECT_EQ(pdf->getAllText(0).text().trimmed(), "Words");
    const QImage rendered = renderPage(*pdf, 0);
    EXPECT_EQ(pixelsLike(rendered, blue), 0);
    EXPECT_EQ(pixelsLike(rendered, green), 0);
}

TEST(CleanHtml, RemovesWhatLoadsOrRunsAndKeepsTheText)
{
    struct Case {
        const char* html;
        const char* cleaned;
    };
    // The comparison is exact, spaces included. Removed attributes leave the spaces around them,
    // so taking src and srcset out of the img tag leaves three before alt. An unclosed script
    // takes the rest of the text with it, while an iframe loses just its opening tag: the fallback
    // words and the closing tag stay. Attribute values are tried with double quotes, single quotes
    // and none.
    const Case cases[] = {
        {"<p>a</p><script src=x.js>run()</script><p>b</p>", "<p>a</p><p>b</p>"},
        {"<p>a</p><SCRIPT>\nrun()\n</SCRIPT >b", "<p>a</p>b"},
        {"<p>a</p><script>never closed", "<p>a</p>"},
        {"<iframe src='x'>fallback</iframe>", "fallback</iframe>"},
        {"<img src=\"a.png\" srcset='b.png 2x' alt=pic>", "<img   alt=pic>"},
        {"<video poster=p.jpg></video><td background=bg.gif>", "<video ></video><td >"},
        {"<style>@import 'x.css'; p { background: URL( y.png ) }</style>", "<style> p { background:  }</style>"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanHtml(c.html), c.cleaned) << c.html;
}

TEST(DecodeText, ReadsUtf8ThenTurkishWindowsText)
{
    EXPECT_EQ(decodeText(QString::fromUtf8("şğı İŞĞ").toUtf8()), QString::fromUtf8("şğı İŞĞ"));
    // The byte 0xFE can't occur in UTF-8, so the text falls to the second reading, Windows-1254.
    // The 0x81 below is no valid UTF-8 on its own and has no letter in Windows-1254 either, so
    // that whole text comes back empty.
    EXPECT_EQ(decodeText("\xFE\xF0\xFD \xDD\xDE\xD0 \x80"), QString::fromUtf8("şğı İŞĞ €"));
    EXPECT_EQ(decodeText("bad \x81 byte"), QString());
}

TEST(ConvertDocument, ATurkishWindowsTextKeepsItsLetters)
{
    PdfPlace place;
    // The letter a after \xFE is written as \x61 because a hex escape takes in all the hex digits
    // that follow: "\xFEar" would be read as one number too large for a char.
    writeFile(place.file("mektup.txt"), "Ya\xFE\x61r \xE7ok g\xFCzel \xFE\x61rk\xFD s\xF6yledi, g\xFC\xE7l\xFC.");
    const QString converted = convertDocument(place.ctx, place.file("mektup.txt"), DocFormat::text);
    // The source itself holds the name mektup.txt, so the result gets a number instead of
    // replacing it.
    EXPECT_EQ(QFileInfo(converted).fileName(), "mektup 2.txt");
    EXPECT_EQ(readFile(converted), QString::fromUtf8("Yaşar çok güzel şarkı söyledi, güçlü."));
    const QString pdf = convertDocument(place.ctx, place.file("mektup.txt"), DocFormat::pdf);
    EXPECT_EQ(load(pdf)->getAllText(0).text().trimmed(), QString::fromUtf8("Yaşar çok güzel şarkı söyledi, güçlü."));
}

TEST(ConvertDocument, RunsOnAJobsWorkerThread)
{
    // The job runner calls the converter on its worker, never the main thread.
    PdfPlace place;
    writeFile(place.file("note.html"), "<h1>Hello</h1><p>From a worker.</p>");
    QFuture<QString> job =
        QtConcurrent::run([&] { return convertDocument(place.ctx, place.file("note.html"), DocFormat::pdf); });
    // The job holds place by reference, so it has to be finished before place goes out of scope.
    job.waitForFinished();
    const QString pdf = job.result();
    EXPECT_TRUE(load(pdf)->getAllText(0).text().contains(QStringLiteral("From a worker.")));
}

TEST(ConvertDocument, MarkdownKeepsItsMarksAndAnEmptyFileIsRefused)
{
    PdfPlace place;
    writeFile(place.file("notes.md"), "# Title\n\n*not bold*\n");
    // The source's marks come through as they were written. Read as Markdown, the # and the
    // asterisks would be gone from the text.
    EXPECT_EQ(readFile(convertDocument(place.ctx, place.file("notes.md"), DocFormat::text)), "# Title\n\n*not bold*\n");
    writeFile(place.file("empty.txt"), "");
    EXPECT_EQ(failureOf([&] { convertDocument(place.ctx, place.file("empty.txt"), DocFormat::pdf); }),
              "This file can't be read");
    // The list is complete: the refused file left no empty.pdf, and the Markdown file's text took
    // the free name notes.txt without a number.
    EXPECT_EQ(place.names(), (QStringList{"empty.txt", "notes.md", "notes.txt"}));
}

TEST(RenderTextToPdf, LaysALongTextOnA4PagesInsideTheMargins)
{
    PdfPlace place;
    QStringList lines;
    for (int i = 1; i <= 70; ++i)
        lines << QStringLiteral("Line %1 of a text long enough to wrap at the right margin of the page, "
                                "which keeps it inside the text area")
                     .arg(i);
    writeFile(place.file("long.txt"), lines.join("\n").toUtf8());
    const QString pdf = convertDocument(place.ctx, place.file("long.txt"), DocFormat::pdf);
    auto document = load(pdf);
    ASSERT_EQ(document->pageCount(), 3);
    for (int page = 0; page < document->pageCount(); ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(document->pagePointSize(page), QSizeF(595, 842));
        // The text area runs from 56 to 539 across and from 60 to 782 down, in points. Lines wrap
        // between words, so the right edge may fall up to 40 points short, but it may pass the
        // margin by no more than half a point.
        const QRectF ink = document->getAllText(page).boundingRectangle();
        EXPECT_NEAR(ink.left(), 56, 2);
        EXPECT_NEAR(ink.top(), 60, 4);
        EXPECT_LE(ink.right(), 595 - 56 + 0.5);
        EXPECT_GT(ink.right(), 595 - 56 - 40);
        EXPECT_LE(ink.bottom(), 842 - 60 + 0.5);
    }
    EXPECT_TRUE(document->getAllText(0).text().startsWith("Line 1 of"));
}

// A rule after a table lies below the table, across the text's width, and the text after it
// below the rule.
// A rule after a table runs across the text's width below the table's last row, not beside
// it, however the cells are padded and spaced.
TEST(RenderTextToPdf, ARuleAfterATableIsDrawnBelowIt)
{
    // The string goes in front of the first row as it stands, so an entry can bring a style block
    // before its table. The three differ in padding, border and spacing, which all change where
    // the table ends.
    const char* tables[] = {
        "<table>",
        "<style>td { padding: 10px }</style><table>",
        "<table border=\"3\" cellspacing=\"5\" cellpadding=\"25\">",
    };
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        PdfPlace place;
        // The red fill is what expectRuleBelowTable looks for to find the table's last row.
        const QString cell = "<td bgcolor=\"#ff0000\">";
        writeFile(place.file("table.html"),
                  (table + QString("<tr>") + cell + "first row</td>" + cell + "of cells</td></tr><tr>" + cell +
                   "last row</td>" + cell + "of cells</td></tr></table><hr><p>After the rule</p>")
                      .toUtf8());
        auto document = load(convertDocument(place.ctx, place.file("table.html"), DocFormat::pdf));
        ASSERT_EQ(document->pageCount(), 1);
        expectRuleBelowTable(renderPage(*document, 0));
    }
}

TEST(RenderTextToPdf, WritesLettersNotLigatures)
{
    PdfPlace place;
    // The words are full of ffi, ff, fi and fl, which many fonts join into one glyph. Ligatures
    // are looked for in the text the PDF reader returns and again in what mappedText gives.
    writeFile(place.file("words.txt"), "The office file is difficult\nFluffy waffles flow");
    auto document = load(convertDocument(place.ctx, place.file("words.txt"), DocFormat::pdf));
    const QString text = document->getAllText(0).text();
    EXPECT_TRUE(text.contains("office file is difficult")) << text.toStdString();
    EXPECT_TRUE(text.contains("Fluffy waffles flow")) << text.toStdString();
    EXPECT_FALSE(hasLigatures(text)) << text.toStdString();
    EXPECT_FALSE(hasLigatures(mappedText(place.file("words.pdf"))))
        << mappedText(place.file("words.pdf")).toStdString();
}

TEST(RenderTextToPdf, AFormFeedStartsANewPage)
{
    PdfPlace place;
    // The document is a temporary that lives to the end of this statement, so it outlasts the
    // rendering.
    renderTextToPdf(*plainTextDocument(QString::fromUtf8("Birinci sayfa\fİkinci sayfa")), place.file("pages.pdf"));
    EXPECT_EQ(pageTexts(place.file("pages.pdf")), (QStringList{"Birinci sayfa", QString::fromUtf8("İkinci sayfa")}));
}

TEST(ConvertDocument, WritesAWordDocumentThatReadsBack)
{
    PdfPlace place;
    writeFile(place.file("letter.txt"),
              QString::fromUtf8("Dear reader,\nşimdi Türkçe harfler: ğüşıöç İ\nThe end").toUtf8());
    const QString word = convertDocument(place.ctx, place.file("letter.txt"), DocFormat::word);
    EXPECT_EQ(QFileInfo(word).fileName(), "letter.docx");
    QFile file(word);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(2), "PK"); // Office Open XML is a zip package
    file.close();

    // Goes back through the Word file just written. The original letter.txt is still there, so the
    // text becomes "letter 2.txt". Its ends are trimmed before comparing, so a closing line break
    // added on the way doesn't matter.
    const QString back = convertDocument(place.ctx, word, DocFormat::text);
    EXPECT_EQ(QFileInfo(back).fileName(), "letter 2.txt");
    EXPECT_EQ(readFile(back).trimmed(), QString::fromUtf8("Dear reader,\nşimdi Türkçe harfler: ğüşıöç İ\nThe end"));
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

TEST(ConvertDocument, AnEmptyWordProcessorFileIsRefused)
{
    PdfPlace place;
    // Both formats and both targets have to give the same message as an empty text file does, and
    // the folder must hold nothing but the two sources afterwards.
    for (const char* name : {"empty.docx", "empty.odt"}) {
        writeFile(place.file(name), "");
        for (const DocFormat format : {DocFormat::pdf, DocFormat::text})
            EXPECT_EQ(failureOf([&] { convertDocument(place.ctx, place.file(name), format); }),
                      "This file can't be read")
                << name;
    }
    EXPECT_EQ(place.names(), (QStringList{"empty.docx", "empty.odt"}));
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

// A LibreOffice that hangs, reading or writing: the card says it took too long.
TEST(ConvertDocument, AHungLibreOfficeTookTooLong)
{
    using namespace std::chrono_literals;
    PdfPlace place;
    writeFile(place.file("letter.docx"), "PK not really a document");
    writeFile(place.file("note.txt"), "A note");
    test::FakeTools tools;
    // With exec the shell turns into the sleep itself, so stopping the tool's process stops the
    // sleep and leaves no child running.
    tools.add("soffice", "exec sleep 1000");
    // Far below the script's 1000 seconds, so the time limit is what ends both calls: the first
    // has a document to read, the second one to write.
    place.ctx.toolTimeLimit = 1s;
    const QString tooLong = "LibreOffice took too long and was stopped";
    EXPECT_EQ(failureOf([&] { convertDocument(place.ctx, place.file("letter.docx"), DocFormat::text); }), tooLong);
    EXPECT_EQ(failureOf([&] { convertDocument(place.ctx, place.file("note.txt"), DocFormat::word); }), tooLong);
    EXPECT_EQ(place.names(), (QStringList{"letter.docx", "note.txt"}));
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

TEST(ConvertDocument, PlacesNothingWhenTheDiskIsFull)
{
    PdfPlace place;
    test::SmallDisk disk(64 * 1024);
    REQUIRE_RUNNING(disk);
    QByteArray text;
    // Makes 198,890 bytes, about three times the disk's 65,536.
    for (int i = 0; i < 4000; ++i)
        text += "Line " + QByteArray::number(i) + " of a text that does not fit on the disk\n";
    writeFile(place.file("long.txt"), text);
    // Just the temporary folder is on the small disk. The source stays in the roomy folder, so
    // it's the writing of the result that fails, before there is anything to place.
    place.ctx.temporaryFolder = disk.path();
    for (const DocFormat format : {DocFormat::text, DocFormat::pdf})
        EXPECT_EQ(failureOf([&] { convertDocument(place.ctx, place.file("long.txt"), format); }),
                  "The result couldn't be saved");
    EXPECT_EQ(place.names(), QStringList{"long.txt"});
    // The half-written file has to be gone as well, not just kept from the results.
    EXPECT_TRUE(QDir(disk.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

// A one-page letter template as LibreOffice writes it: narrow margins, 60 lines of DejaVu Serif
// that fill the page, which rich text laid out on the app's own margins can't hold on one.
QString makeLetterTemplate(const PdfPlace& place)
{
    QString lines;
    for (int i = 1; i <= 60; ++i)
        lines += QStringLiteral("<text:p text:style-name=\"Body\">Line %1 of the office letter: a different file, "
                                "well filled.</text:p>\n")
                     .arg(i);
    // The page leaves 28.7 cm between its top and bottom margins, about 814 points, against the
    // 722 that the app's own A4 layout has. Losing the template's margins would therefore cost it
    // its single page.
    const QString flat = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="DejaVu Serif" svg:font-family="'DejaVu Serif'"/></office:font-face-decls>
<office:styles><style:style style:name="Body" style:family="paragraph">
 <style:paragraph-properties fo:margin-top="0cm" fo:margin-bottom="0cm"/>
 <style:text-properties style:font-name="DejaVu Serif" fo:font-size="11pt"/></style:style></office:styles>
<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm"
 fo:page-height="29.7cm" fo:margin-top="0.5cm" fo:margin-bottom="0.5cm" fo:margin-left="1cm" fo:margin-right="1cm"/>
</style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text>
%1</office:text></office:body></office:document>
)")
                             .arg(lines);
    writeFile(place.file("letter.fodt"), flat.toUtf8());
    QProcess office;
    // A profile of its own keeps this run apart from the user's settings and from a LibreOffice
    // that is already open.
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(place.file("profile")).toString(),
                  "--headless", "--norestore", "--convert-to", "ott", "--outdir", place.file(""),
                  place.file("letter.fodt")});
    // Also false when soffice can't be started. The function returns a path and so can't use
    // ASSERT; the caller stops when the file isn't there.
    EXPECT_TRUE(office.waitForFinished(120000));
    EXPECT_EQ(office.exitCode(), 0);
    // Clears away the flat source and the profile, so the test starts with the template.
    QFile::remove(place.file("letter.fodt"));
    QDir(place.file("profile")).removeRecursively();
    return place.file("letter.ott");
}

// The base names of the fonts a PDF embeds, without their subset tags.
QStringList embeddedFonts(const QString& pdf)
{
    QFile file(pdf);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    // Skips a subset tag of six capitals and a plus, so "ABCDEF+DejaVuSerif" gives "DejaVuSerif".
    // This searches the file's raw bytes, so it finds names that stand outside compressed streams.
    static const QRegularExpression baseFont(QStringLiteral(R"(/BaseFont\s*/(?:[A-Z]{6}\+)?([^\s/<>\[\]()]+))"));
    QStringList fonts;
    for (const auto& match : baseFont.globalMatch(QString::fromLatin1(bytes))) fonts << match.captured(1);
    // A PDF can name the same font in more than one dictionary, so repeats are dropped before the
    // list is compared.
    fonts.removeDuplicates();
    return fonts;
}

TEST(ConvertDocument, ATemplateKeepsItsPagesAndFontsAsPdf)
{
    PdfPlace place;
    const QString letter = makeLetterTemplate(place);
    ASSERT_TRUE(QFileInfo::exists(letter));
    EXPECT_EQ(fileKindOfUrl(letter), FileKind::document);

    const QString pdf = convertDocument(place.ctx, letter, DocFormat::pdf);
    EXPECT_EQ(QFileInfo(pdf).fileName(), "letter.pdf");
    auto document = load(pdf);
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_NEAR(document->pagePointSize(0).width(), 595, 1);
    // An exact list: a second font, put in for the template's own, would fail here even with the
    // page count right.
    EXPECT_EQ(embeddedFonts(pdf), QStringList{"DejaVuSerif"});
    // Its margins are its own: the first line starts a centimetre from the left edge.
    const QString text = document->getAllText(0).text();
    EXPECT_TRUE(text.startsWith("Line 1 of the office letter: a different file")) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains("Line 60 of"));
    EXPECT_FALSE(hasLigatures(text));
    EXPECT_FALSE(hasLigatures(mappedText(pdf)));
    // One centimetre is 72 / 2.54 = 28.35 points. Laid out with the app's margins, the text would
    // start at 56.
    EXPECT_NEAR(document->getAllText(0).boundingRectangle().left(), 28.35, 2);
    EXPECT_TRUE(place.temporaryItems().isEmpty());

    // Read as rich text it still gives its words, for a Word document or a text.
    const QString words = convertDocument(place.ctx, letter, DocFormat::text);
    EXPECT_TRUE(readFile(words).contains("Line 60 of the office letter"));
}

TEST(ExtractPdfText, WritesThePagesApartAndRefusesAScan)
{
    PdfPlace place;
    makeTextPdf(place.file("report.pdf"), {"First page", "Second page", "Third page"});
    const QString text = extractPdfText(place.ctx, place.file("report.pdf"), DocFormat::text);
    EXPECT_EQ(QFileInfo(text).fileName(), "report.txt");
    // One empty line stands between pages and nothing follows the last, so the comparison is made
    // without trimming.
    EXPECT_EQ(readFile(text), "First page\n\nSecond page\n\nThird page");

    // The page is a picture of the word, with no text to extract. It has to be refused with advice
    // and not turned into an empty Word document.
    makeScanPdf(place.file("scan.pdf"), {scanOf({"Printed"})});
    EXPECT_EQ(failureOf([&] { extractPdfText(place.ctx, place.file("scan.pdf"), DocFormat::word); }),
              "No text found. If it's a scan, make it searchable first.");
}

} // namespace
} // namespace kestrove
