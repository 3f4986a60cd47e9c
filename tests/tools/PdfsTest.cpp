/*
 * Runs the PDF tools on small PDFs made for the purpose and judges the files that come out. A test
 * makes its inputs inside a PdfPlace, calls a tool, usually with the place's context, then reopens
 * the result to compare page texts, sizes, rotations or rendered pixels. Refusals go through
 * failureOf, which gives the message to compare, and are often followed by a look at the folder's
 * names and temporary items, so that a failed job is seen to leave nothing. Some tools also
 * prepare the input of others: lockPDF makes the locked files and mergePDFs the mixed document.
 * The helpers that render, search and measure turn positions into points from the top left, so the
 * numbers can be compared directly.
 */
#include "tools/Pdfs.h"

#include "platform/pdf/PdfStructure.h"
#include "support/Failures.h"
#include "support/FakeTools.h"
#include "tools/PdfFixtures.h"
#include "tools/PdfPages.h"
#include "tools/ToolError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrove {
using kestrove::testing::failureOf;

namespace {

using namespace test;

// Renders at one pixel per point, so pixel positions in the result can be compared with page
// positions in points. The rendering is painted over white because its background may be
// transparent, and transparent pixels would spoil the grey comparison in changedArea.
QImage renderPage(QPdfDocument& document, int page)
{
    const QSize size = document.pagePointSize(page).toSize();
    const QImage image = document.render(page, size);
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, image);
    return opaque;
}

// The box of pixels that differ between two renderings of the same size.
QRect changedArea(const QImage& before, const QImage& after)
{
    // The difference is signed: only pixels that became darker by more than 40 grey levels count.
    // White 255 turning to 200 is a drop of 55 and counts; 255 to 220 is 35 and doesn't, which
    // leaves room for small smoothing differences.
    QRect area;
    // The bounds come from the second image, so the first must be at least as large. Callers that
    // could see the size change compare the page sizes before they come here.
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (qGray(before.pixel(x, y)) - qGray(after.pixel(x, y)) > 40) area |= QRect(x, y, 1, 1);
    return area;
}

// Two pages followed by one show that whole documents are appended in the order of the list, and
// not sorted or interleaved. The result takes its name from the first entry.
TEST(MergePdfs, JoinsEveryPageInDropOrderNamedAfterTheFirst)
{
    PdfPlace place;
    makeTextPdf(place.file("a.pdf"), {"Alpha one", "Alpha two"});
    makeTextPdf(place.file("b.pdf"), {"Beta one"});
    const QString merged = mergePDFs(place.ctx, {place.file("a.pdf"), place.file("b.pdf")});
    EXPECT_EQ(QFileInfo(merged).fileName(), "a merged.pdf");
    EXPECT_EQ(pageTexts(merged), (QStringList{"Alpha one", "Alpha two", "Beta one"}));
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

TEST(MergePdfs, RefusesASingleFileAndALockedOneWritingNothing)
{
    PdfPlace place;
    makeTextPdf(place.file("a.pdf"), {"Alpha"});
    makeTextPdf(place.file("b.pdf"), {"Beta"});
    EXPECT_EQ(failureOf([&] { mergePDFs(place.ctx, {place.file("a.pdf")}); }), "Drop two or more PDFs to merge them");

    const QString locked = lockPDF(place.ctx, place.file("b.pdf"), "secret");
    // Listed only after lockPDF has added its own result, so that any further name can come only
    // from the refused merge.
    const QStringList before = place.names();
    EXPECT_EQ(failureOf([&] { mergePDFs(place.ctx, {place.file("a.pdf"), locked}); }), "This PDF is locked");
    EXPECT_EQ(place.names(), before);

    QFile broken(place.file("broken.pdf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The header line is right but no objects, page tree or trailer follow, so a look at the first
    // bytes alone would take this for a PDF. The merge must fail on it even though its first input
    // is good.
    broken.write("%PDF-1.7\nnothing of a PDF follows\n");
    broken.close();
    const QStringList withBroken = place.names();
    EXPECT_EQ(failureOf([&] {
                  mergePDFs(place.ctx, {place.file("a.pdf"), place.file("broken.pdf")});
              }),
              "This file can't be read");
    EXPECT_EQ(place.names(), withBroken);
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

TEST(NumberPages, NumbersEveryPageFromOne)
{
    PdfPlace place;
    makeTextPdf(place.file("five.pdf"), {"One", "Two", "Three", "Four", "Five"});
    const QString numbered = numberPages(place.ctx, place.file("five.pdf"));
    EXPECT_EQ(QFileInfo(numbered).fileName(), "five numbered.pdf");
    const QStringList texts = pageTexts(numbered);
    ASSERT_EQ(texts.size(), 5);
    const QStringList words{"One", "Two", "Three", "Four", "Five"};
    // The page's own word must still come first and the stamp last in the extracted text. Index 0
    // therefore has to read as \"One\" followed by 1, and index 4 as \"Five\" followed by 5.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(texts[i].startsWith(words[i])) << texts[i].toStdString();
        EXPECT_TRUE(texts[i].endsWith(QString::number(i + 1))) << texts[i].toStdString();
    }
}

// The number sits where the reader sees the bottom centre, whatever the page's rotation or
// crop box: the stamp is drawn in the page's visible space.
TEST(NumberPages, StampsTheBottomCentreAsThePageIsSeen)
{
    // Says how the input is built: one plain page with an optional turn, a page whose crop box
    // doesn't start at the origin, or two pages of different sizes in one document.
    enum class Made { flat, offsetCrop, mixedSizes };
    struct Case {
        const char* name;
        Made made;
        int rotation;
    };
    for (const Case c :
         {Case{"plain", Made::flat, 0}, Case{"turned 90", Made::flat, 90}, Case{"turned 270", Made::flat, 270},
          Case{"offset crop box", Made::offsetCrop, 0}, Case{"offset crop box turned 90", Made::offsetCrop, 90},
          Case{"pages of two sizes", Made::mixedSizes, 0}}) {
        SCOPED_TRACE(c.name);
        PdfPlace place;
        const QString original = place.file("page.pdf");
        makeTextPdf(place.file("flat.pdf"), {"Turned"}, QSizeF(400, 300));
        switch (c.made) {
        // Each triple names the source file by its place in the list, then the page counted from
        // zero, then the turn in degrees. So {1, 0, 0} in the mixed case below takes the first
        // page of the second file, unturned.
        case Made::flat: platform::writePdfPages({place.file("flat.pdf")}, {{0, 0, c.rotation}}, original); break;
        case Made::offsetCrop:
            // The crop box shows 400 by 500 points, starting at 100, 150 of a 600 by 800 page. A
            // number put 22 points above the bottom of the whole page would lie below the visible
            // part, so this case tells the two boxes apart. The text at 120, 600 is inside the
            // crop box.
            makeRawPdf(original, "0 0 600 800", "100 150 500 650", c.rotation,
                       "BT /F1 24 Tf 120 600 Td (Cropped) Tj ET");
            break;
        case Made::mixedSizes:
            makeTextPdf(place.file("a4.pdf"), {"Tall"});
            platform::writePdfPages({place.file("flat.pdf"), place.file("a4.pdf")}, {{0, 0, 0}, {1, 0, 0}}, original);
            break;
        }
        const QString numbered = numberPages(place.ctx, original);
        auto before = load(original);
        auto after = load(numbered);
        ASSERT_EQ(after->pageCount(), before->pageCount());
        for (int page = 0; page < before->pageCount(); ++page) {
            SCOPED_TRACE(page);
            // This is the size after crop and rotation: the 400 by 300 page turned by 90 degrees
            // is seen as 300 by 400. Stamping mustn't change it, and the pixel comparison below
            // relies on both renderings having equal sizes.
            const QSizeF seen = before->pagePointSize(page);
            ASSERT_EQ(after->pagePointSize(page), seen);
            const QRect area = changedArea(renderPage(*before, page), renderPage(*after, page));
            ASSERT_FALSE(area.isEmpty());
            EXPECT_NEAR(area.center().x(), seen.width() / 2, 2.5);
            // QRect::bottom() is the last row inside the box, so one is added to get its lower
            // edge. On a page 300 points high the digit must end near 278 and, by the next check,
            // start below 266, which keeps it under 12 points tall.
            EXPECT_NEAR(area.bottom() + 1, seen.height() - 22, 1.5);
            EXPECT_GT(area.top(), seen.height() - 22 - 12);
            // Takes only the last character, which is enough while the page numbers here have one
            // digit.
            EXPECT_EQ(after->getAllText(page).text().trimmed().right(1), QString::number(page + 1));
        }
    }
}

TEST(OrganizePages, ReordersTurnsAndDuplicatesPages)
{
    PdfPlace place;
    makeTextPdf(place.file("doc.pdf"), {"First", "Second", "Third"});
    // An edit holds an id, the source page counted from zero and a turn in degrees. Every entry
    // gets a fresh id, so pages 2 and 0 can each be used twice, and page 1, which isn't listed, is
    // dropped.
    const QString organized = organizePages(place.ctx, place.file("doc.pdf"),
                                            {{QUuid::createUuid(), 2, 90},
                                             {QUuid::createUuid(), 0, -90},
                                             {QUuid::createUuid(), 2, 0},
                                             {QUuid::createUuid(), 0, 450}});
    EXPECT_EQ(QFileInfo(organized).fileName(), "doc organized.pdf");
    EXPECT_EQ(pageTexts(organized), (QStringList{"Third", "First", "Third", "First"}));
    QList<int> rotations;
    for (int page = 0; page < 4; ++page) rotations << platform::pdfPageRotation(organized, page);
    // The stored rotation is brought into the range from 0 to below 360: -90 becomes 270, and 450
    // becomes 90 after a full turn is taken off.
    EXPECT_EQ(rotations, (QList<int>{90, 270, 0, 90}));
}

// Pages count from zero, so index 1 is already past the end of a document with one page. An empty
// list fails with a different message, since the source is readable but there would be no page to
// write.
TEST(OrganizePages, RefusesAPageOutOfRangeAndAnEmptyList)
{
    PdfPlace place;
    makeTextPdf(place.file("doc.pdf"), {"First"});
    EXPECT_EQ(failureOf([&] {
                  organizePages(place.ctx, place.file("doc.pdf"), {{QUuid::createUuid(), 1, 0}});
              }),
              "This file can't be read");
    EXPECT_EQ(failureOf([&] { organizePages(place.ctx, place.file("doc.pdf"), {}); }), "The result couldn't be saved");
    EXPECT_EQ(place.names(), QStringList{"doc.pdf"});
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

// The blank line stands only between pages: three pages give two separators, and nothing trails
// after the last one.
TEST(PdfText, JoinsPagesWithABlankLineAndTrims)
{
    PdfPlace place;
    makeTextPdf(place.file("doc.pdf"), {"First page", "Second page", "Third page"});
    EXPECT_EQ(pdfText(place.file("doc.pdf")), "First page\n\nSecond page\n\nThird page");
}

// A scan has only a picture on its page, so extraction ends with nothing and that is reported as a
// failure instead of an empty string. A locked file gets its own message, so the two causes stay
// distinct.
TEST(PdfText, FindsNothingInAScanAndRefusesALockedPdf)
{
    PdfPlace place;
    makeScanPdf(place.file("scan.pdf"), {scanOf({"Printed words"})});
    EXPECT_EQ(failureOf([&] { pdfText(place.file("scan.pdf")); }), "No text found");
    makeTextPdf(place.file("doc.pdf"), {"Words"});
    const QString locked = lockPDF(place.ctx, place.file("doc.pdf"), "pw");
    EXPECT_EQ(failureOf([&] { pdfText(locked); }), "This PDF is locked");
}

// A file with the wrong content and a path with no file behind it give the same message, so
// callers can't tell these two apart by the text.
TEST(OpenPdf, RefusesWhatIsNotAPdf)
{
    PdfPlace place;
    QFile file(place.file("fake.pdf"));
    file.open(QIODevice::WriteOnly);
    file.write("not a pdf at all");
    file.close();
    EXPECT_EQ(failureOf([&] { openPDF(place.file("fake.pdf")); }), "This file can't be read");
    EXPECT_EQ(failureOf([&] { openPDF(place.file("missing.pdf")); }), "This file can't be read");
}

// A page nested 200,000 arrays deep: the PDF viewer opens it, the PDF library that writes the
// results reads the page as nothing. No tool may place a result with an empty page.
TEST(OpenPdf, APdfThePdfLibraryCantReadSoundlyIsUnreadableForEveryTool)
{
    PdfPlace place;
    const int depth = 200000;
    // The crop box's text closes the box and opens the nesting; the fixture's bracket ends it.
    makeRawPdf(place.file("deep.pdf"), "0 0 612 792",
               "0 0 612 792] /Deep " + QString(depth, u'[') + QString(depth - 1, u']'), 0,
               "BT /F1 20 Tf 72 700 Td (Deep) Tj ET");
    makeTextPdf(place.file("plain.pdf"), {"Plain"});
    const QString deep = place.file("deep.pdf");
    // These three checks hold the test's premise: the viewer accepts the deep file, the soundness
    // check rejects it, and the same check passes an ordinary PDF. Without them the refusals below
    // could come from some other cause.
    ASSERT_EQ(openPDF(deep)->pageCount(), 1);
    ASSERT_FALSE(platform::pdfReadsSoundly(deep));
    ASSERT_TRUE(platform::pdfReadsSoundly(place.file("plain.pdf")));

    const QString unreadable = "This file can't be read";
    EXPECT_EQ(failureOf([&] { compressPDF(place.ctx, deep); }), unreadable);
    EXPECT_EQ(failureOf([&] { numberPages(place.ctx, deep); }), unreadable);
    // The unreadable file comes second here, so the merge has to check every input and not just
    // the first one, which gives the result its name.
    EXPECT_EQ(failureOf([&] { mergePDFs(place.ctx, {place.file("plain.pdf"), deep}); }), unreadable);
    EXPECT_EQ(failureOf([&] { splitPDF(place.ctx, deep); }), unreadable);
    EXPECT_EQ(failureOf([&] { extractPages(place.ctx, deep, {0}); }), unreadable);
    EXPECT_EQ(failureOf([&] { organizePages(place.ctx, deep, {PageEdit{QUuid::createUuid(), 0, 90}}); }), unreadable);
    EXPECT_EQ(failureOf([&] { lockPDF(place.ctx, deep, "pw"); }), unreadable);
    EXPECT_EQ(place.names(), (QStringList{"deep.pdf", "plain.pdf"}));
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

// A photograph-like picture: smooth colours with grain, which neither JPEG nor deflate make
// small for free.
QImage photo(QSize size, bool transparentRightHalf)
{
    // ARGB32 keeps colour and alpha apart, so the clear pixels still carry their picture colours.
    // If a tool lost the mask, those colours would show, and that is what the shrink test looks
    // for.
    QImage image(size, QImage::Format_ARGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // A fixed seed and wrapping 32-bit arithmetic give the same grain on every run, so the
            // file sizes compared later don't vary by chance.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits of the 32-bit value give a grain from 0 to 15. Added to the blue
            // base of 200 it stays within 215, while red and green can pass 255 and are wrapped by
            // the mask: 254 + 15 is 269, which becomes 13.
            const int grain = static_cast<int>(seed >> 28);
            const bool clear = transparentRightHalf && x >= size.width() / 2;
            line[x] = qRgba((x * 255 / size.width() + grain) & 0xff, (y * 255 / size.height() + grain) & 0xff,
                            200 + grain, clear ? 0 : 255);
        }
    }
    return image;
}

TEST(CompressPdf, ShrinksPageImagesAndKeepsTheirSoftMasks)
{
    PdfPlace place;
    const QString original = place.file("photos.pdf");
    {
        // The inner block matters: the painter is destroyed first and then the writer, which
        // finishes the file before compressPDF reads it.
        QPdfWriter writer(original);
        // At 72 dots an inch one painter unit is one point, so the 595 by 842 rectangles fill the
        // A4 page. The 2480 pixels across it come to about 300 per inch, which leaves plenty to
        // shrink.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 595, 842), Qt::red);
        painter.drawImage(QRectF(0, 0, 595, 842), photo(QSize(2480, 3508), true));
        writer.newPage();
        painter.drawImage(QRectF(0, 0, 595, 842), photo(QSize(2480, 3508), false));
    }
    const QString compressed = compressPDF(place.ctx, original);
    EXPECT_EQ(QFileInfo(compressed).fileName(), "photos compressed.pdf");
    EXPECT_LT(QFileInfo(compressed).size(), QFileInfo(original).size() / 2);

    auto document = load(compressed);
    ASSERT_EQ(document->pageCount(), 2);
    const QImage page = document->render(0, QSize(595, 842));
    // The transparent half still shows the red page under it; the opaque half the picture.
    const QColor under = page.pixelColor(450, 400);
    // The sample at x 450 lies in the clear right half, which starts at about 297. Pure red there
    // means the mask survived; had it been lost, the picture's blue of at least 200 would break
    // the second check.
    EXPECT_GT(under.red(), 200);
    EXPECT_LT(under.blue(), 60);
    const QColor picture = page.pixelColor(150, 400);
    EXPECT_GT(picture.blue(), 150);

    // A second pass has nothing left to gain, so it must refuse and not place another copy of the
    // same size.
    EXPECT_EQ(failureOf([&] { compressPDF(place.ctx, compressed); }), "Already as small as it gets");
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

// A scan at twice the resolution a page needs is decoded at half its size and not resampled
// (one pixel short of the page's 1755 is near enough); every page keeps its own picture.
TEST(CompressPdf, ScanPagesAreDecodedAtTheSizeTheyNeedAndKeepTheirOwnPictures)
{
    PdfPlace place;
    const QString original = place.file("scan.pdf");
    // The greys lie at least 90 apart and the later tolerance is 8, so a page that was given
    // another page's picture can't pass.
    const QList<int> greys{40, 130, 220};
    QList<QImage> scans;
    for (int grey : greys) {
        QImage scan(2480, 3508, QImage::Format_Grayscale8);
        scan.fill(grey);
        QPainter ink(&scan);
        // Dark pages get white ink and light pages black, so the lines stay visible on all three:
        // 40 is under 128 and takes white, while 130 and 220 take black.
        ink.setPen(QColor(grey < 128 ? 255 : 0, grey < 128 ? 255 : 0, grey < 128 ? 255 : 0));
        QFont font;
        font.setPixelSize(46);
        ink.setFont(font);
        for (int line = 0; line < 20; ++line) ink.drawText(QPointF(250, 320 + line * 64), "a line of printed words");
        ink.end();
        scans.append(scan);
    }
    makeScanPdf(original, scans);
    ASSERT_EQ(pageImageSizes(original), QList<QList<QSize>>(3, {QSize(2480, 3508)}));

    const QString compressed = compressPDF(place.ctx, original);
    // Exactly half of 2480 by 3508 in each direction. A resampled picture would have had the
    // page's full 1755 rows, so 1754 shows that the decoder's own reduction was used.
    EXPECT_EQ(pageImageSizes(compressed), QList<QList<QSize>>(3, {QSize(1240, 1754)}));
    auto document = load(compressed);
    ASSERT_EQ(document->pageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        // This point is bare paper: the lines start about 60 points from the left, and the last
        // one sits about 369 points down, far above 800. The sample therefore gives the page's
        // grey without any ink.
        const QColor margin = document->render(page, QSize(595, 842)).pixelColor(20, 800);
        EXPECT_NEAR(margin.green(), greys[page], 8) << "page " << page;
    }
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

// A text PDF that carries its font whole gets it subset: much smaller, every word and link
// where it was.
TEST(CompressPdf, ATextPdfLosesItsSpareFontAndNothingElse)
{
    PdfPlace place;
    const QString original = place.file("manual.pdf");
    const QStringList words{"Chapter one begins here", "Chapter two goes on", "The end"};
    makeWholeFontPdf(original, words);
    const auto before = platform::pdfKeeps(original);
    // If nothing could be read from the original, comparing two empty results further down would
    // pass without proving anything. The link on the first page is checked for the same reason.
    ASSERT_TRUE(before);
    ASSERT_EQ(before->linksPerPage, (QList<int>{1, 0, 0}));
    ASSERT_EQ(pageTexts(original), words);

    const QString compressed = compressPDF(place.ctx, original);
    EXPECT_EQ(QFileInfo(compressed).fileName(), "manual compressed.pdf");
    EXPECT_LT(QFileInfo(compressed).size(), QFileInfo(original).size() / 2);
    EXPECT_EQ(platform::pdfKeeps(compressed), before);
    EXPECT_EQ(pageTexts(compressed), words);
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

// Ghostscript's copy is a new rendering: one that lost anything, or that never came, is not
// used, and the copy of rewritten images (here no smaller) decides alone.
TEST(CompressPdf, ARewriteThatLosesAnythingIsNotUsed)
{
    using namespace std::chrono_literals;
    PdfPlace place;
    const QString original = place.file("manual.pdf");
    makeWholeFontPdf(original, {"Chapter one begins here", "Chapter two goes on"});
    const QString noLink = place.file("no link.pdf");
    makeWholeFontPdf(noLink, {"Chapter one begins here", "Chapter two goes on"}, false);
    const QString otherWords = place.file("other words.pdf");
    makeTextPdf(otherWords, {"Chapter one begins", "Chapter two goes on"});
    struct Case {
        const char* name;
        QByteArray gs;
    };
    // Each fake writes the given file where Ghostscript would have written its copy.
    const auto copying = [](const QString& file) {
        // The shell loop goes through the arguments and strips the prefix from the one that names
        // the output, so -sOutputFile=/tmp/x.pdf leaves /tmp/x.pdf. The quotes are needed because
        // one of the copied files has a space in its name.
        return "for a; do case \"$a\" in -sOutputFile=*) out=${a#-sOutputFile=};; esac; done\ncp '" +
               QFile::encodeName(file) + "' \"$out\"";
    };
    // Ghostscript itself leaves this outline behind.
    const QString outlined = place.file("outlined.pdf");
    // This part comes before FakeTools is created, so no fake stands in for Ghostscript yet. The
    // words and the link match the original's, which leaves the two outline entries as the thing
    // that can be lost.
    makeWholeFontPdf(outlined, {"Chapter one begins here", "Chapter two goes on"}, true, true);
    ASSERT_EQ(platform::pdfKeeps(outlined)->outlineEntries, 2);
    EXPECT_EQ(failureOf([&] { compressPDF(place.ctx, outlined); }), "Already as small as it gets");
    EXPECT_TRUE(place.temporaryItems().isEmpty());
    // Removed so that the folder listings in the loop below hold just the three remaining inputs.
    QFile::remove(outlined);

    const Case cases[] = {
        {"a link lost", copying(noLink)},
        {"words changed", copying(otherWords)},
        {"it fails", "exit 1"},
        {"it hangs", "exec sleep 1000"},
    };
    kestrove::test::FakeTools tools;
    JobContext ctx = place.ctx;
    // Set on a copy of the context, so only the runs with fakes get the short limit. The hanging
    // case would sleep for 1000 seconds, and its exec puts the sleep in the shell's own process,
    // so that ending this process ends the sleep.
    ctx.toolTimeLimit = 1500ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools.add("gs", c.gs);
        EXPECT_EQ(failureOf([&] { compressPDF(ctx, original); }), "Already as small as it gets");
        EXPECT_EQ(place.names(), (QStringList{"manual.pdf", "no link.pdf", "other words.pdf"}));
        EXPECT_TRUE(place.temporaryItems().isEmpty());
    }
}

// Qt Pdf searches on a timer, a page at a time; the tests wait until something is found and
// the count has stayed the same for a while.
QList<QPdfLink> searchFor(QPdfDocument& document, const QString& word)
{
    QPdfSearchModel search;
    search.setDocument(&document);
    search.setSearchString(word);
    QElapsedTimer timer;
    timer.start();
    int count = 0;
    qint64 steadySince = 0;
    // The results arrive only while events are processed, so the loop has to keep pumping them. If
    // the count last changes at 120 ms, the wait ends at about 420 ms; a word that is never found
    // takes the full three seconds and gives an empty list.
    while (timer.elapsed() < 3000 && (count == 0 || timer.elapsed() - steadySince < 300)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
        if (search.rowCount({}) != count) {
            count = search.rowCount({});
            steadySince = timer.elapsed();
        }
    }
    QList<QPdfLink> links;
    for (int i = 0; i < search.rowCount({}); ++i) links << search.resultAtIndex(i);
    return links;
}

// A match may be reported as several rectangles, so they are joined into one box. A link without
// rectangles gives an empty box.
QRectF boxOf(const QPdfLink& link)
{
    QRectF box;
    for (const QRectF& r : link.rectangles()) box |= r;
    return box;
}

// Where scanOf printed a word on its first line, in points from the left and the top.
struct Span {
    double start, end, baseline;
};
Span printedSpan(const QString& before, const QString& word)
{
    // Font, pixel size, left margin and first baseline must agree with what scanOf draws, or the
    // expected positions drift. At 200 pixels an inch, the margin of 150 pixels is 54 points and
    // the baseline at 250 pixels is 90 points.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(60);
    const QFontMetricsF metrics(font);
    const double toPoints = 72.0 / 200.0;
    // The text before the word must include its trailing space, as in \"Kestrove reads \", because
    // its full width decides where the word starts.
    const double start = (150 + metrics.horizontalAdvance(before)) * toPoints;
    return {start, start + metrics.horizontalAdvance(word) * toPoints, 250 * toPoints};
}

// What a reader copies out of the text layer is what was recognised: letters, never the font's
// ligature glyphs (U+FB00 to U+FB06) in place of "fi", "ff", "fl".
TEST(MakeSearchable, TheTextLayerCarriesLettersNotLigatures)
{
    PdfPlace place;
    const QString scan = place.file("scan.pdf");
    makeScanPdf(scan, {scanOf({"The office file is difficult", "Fluffy waffles flow"})});
    const QString searchable = makeSearchable(place.ctx, scan);
    const QString text = load(searchable)->getAllText(0).text();
    // Between them these words hold the pairs and triples that fonts like to join: ffi in
    // \"office\", fi in \"file\", ff in \"Fluffy\", ffl in \"waffles\" and fl in \"flow\".
    for (const char* word : {"office", "file", "difficult", "Fluffy", "waffles", "flow"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word << " in " << text.toStdString();
    // The renderer's own extraction undoes ligatures; other readers take the font's map as it is.
    EXPECT_FALSE(hasLigatures(mappedText(searchable))) << mappedText(searchable).toStdString();
}

TEST(MakeSearchable, AScanBecomesSearchableWhereItsWordsAreAndLooksTheSame)
{
    PdfPlace place;
    const QString scan = place.file("scan.pdf");
    makeScanPdf(scan, {scanOf({"Kestrove reads scanned pages", "Çalışkan öğrenci şarkı söyledi"}),
                       scanOf({"Second page words"})});
    const QString searchable = makeSearchable(place.ctx, scan);
    EXPECT_EQ(QFileInfo(searchable).fileName(), "scan searchable.pdf");

    auto document = load(searchable);
    ASSERT_EQ(document->pageCount(), 2);
    const QList<QPdfLink> found = searchFor(*document, "scanned");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].page(), 0);
    const Span printed = printedSpan("Kestrove reads ", "scanned");
    const QRectF box = boxOf(found[0]);
    EXPECT_NEAR(box.left(), printed.start, 5);
    EXPECT_NEAR(box.right(), printed.end, 5);
    EXPECT_NEAR(box.bottom(), printed.baseline, 5);
    // Turkish letters reach the layer as themselves.
    EXPECT_EQ(searchFor(*document, QString::fromUtf8("Çalışkan")).size(), 1);
    // value(0) gives a default link when nothing was found, so a miss fails this check instead of
    // reading past the end of the list.
    EXPECT_EQ(searchFor(*document, "Second").value(0).page(), 1);

    auto before = load(scan);
    // The recognised words must be there for searching but not be seen: no pixel of the first page
    // may turn noticeably darker.
    EXPECT_TRUE(changedArea(renderPage(*before, 0), renderPage(*document, 0)).isEmpty());
}
TEST(MakeSearchable, LinesUpWithAPageStoredTurned)
{
    PdfPlace place;
    // A landscape scan stored on its side: the page's rotation of 90 turns it upright for the reader.
    const QSizeF landscape(842, 595);
    const QImage upright = scanOf({"Sideways landscape scan"}, landscape);
    // A negative angle turns the picture anticlockwise, so the landscape scan of 842 by 595 is
    // stored on a page of 595 by 842. The page rotation of 90 then undoes this for the reader.
    makeScanPdf(place.file("stored.pdf"), {upright.transformed(QTransform().rotate(-90))}, landscape.transposed());
    const QString scan = place.file("turned.pdf");
    platform::writePdfPages({place.file("stored.pdf")}, {{0, 0, 90}}, scan);

    const QString searchable = makeSearchable(place.ctx, scan);
    auto document = load(searchable);
    EXPECT_EQ(document->pagePointSize(0), landscape);
    EXPECT_EQ(document->getAllText(0).text().simplified(), "Sideways landscape scan");

    // Turned back to how the page is stored, the word's layer must lie where the sideways word
    // is printed: the reader's x runs down the stored page, its baseline across it.
    const QString stored = place.file("back.pdf");
    platform::writePdfPages({searchable}, {{0, 0, -90}}, stored);
    auto storedDocument = load(stored);
    const QList<QPdfLink> found = searchFor(*storedDocument, "landscape");
    ASSERT_EQ(found.size(), 1);
    const Span printed = printedSpan("Sideways ", "landscape");
    const QRectF box = boxOf(found[0]);
    // Along the stored page the reader's left end is at the bottom, so a word that starts at x
    // ends up at 842 - x from the top. Its start is therefore the bottom of the box and its end
    // the top.
    EXPECT_NEAR(box.bottom(), 842 - printed.start, 5);
    EXPECT_NEAR(box.top(), 842 - printed.end, 5);
    EXPECT_LT(box.left(), printed.baseline);
    EXPECT_GT(box.right(), printed.baseline);
    // The reader's baseline, 90 points down, is a vertical line at x 90 here. Letters rise to its
    // left and the p of \"landscape\" hangs over to its right, so the box straddles the line with
    // its centre a little to the left.
    EXPECT_NEAR(box.center().x(), printed.baseline - 5, 6);
}

// Two different refusals: pages that all have text need no recognition, and a scan with no lines
// printed on it gives recognition nothing to find. Neither may leave a result beside the inputs.
TEST(MakeSearchable, RefusesWhatHasTextOrShowsNone)
{
    PdfPlace place;
    makeTextPdf(place.file("text.pdf"), {"Already text", "More text"});
    EXPECT_EQ(failureOf([&] { makeSearchable(place.ctx, place.file("text.pdf")); }), "This PDF is already searchable");
    makeScanPdf(place.file("blank.pdf"), {scanOf({})});
    EXPECT_EQ(failureOf([&] { makeSearchable(place.ctx, place.file("blank.pdf")); }), "No text found");
    EXPECT_EQ(place.names(), (QStringList{"blank.pdf", "text.pdf"}));
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

TEST(MakeSearchable, ReadsOnlyThePagesWithoutText)
{
    PdfPlace place;
    makeScanPdf(place.file("scan.pdf"), {scanOf({"Scanned words here"})});
    makeTextPdf(place.file("typed.pdf"), {"Typed page"});
    const QString mixed = mergePDFs(place.ctx, {place.file("typed.pdf"), place.file("scan.pdf")});
    const QStringList texts = pageTexts(makeSearchable(place.ctx, mixed));
    ASSERT_EQ(texts.size(), 2);
    // An exact match: had the typed page been recognised as well, its words would appear a second
    // time in the extracted text.
    EXPECT_EQ(texts[0], "Typed page");
    EXPECT_EQ(texts[1].simplified(), "Scanned words here");
}

} // namespace
} // namespace kestrove
