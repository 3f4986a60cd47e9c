/*
 * Checks how marks are placed and stamped on PDF pages. The geometry is tested first on plain
 * numbers, without a file; the other tests write small documents to a temporary place, sign them
 * with signPDF and open the result again. QPDF inspects the structure of the signed copy, such as
 * links, fields and encryption, while Qt's PDF module reads its text and renders a page as a
 * viewer would show it.
 */
#include "privacy/Stamping.h"

#include "tools/PdfFixtures.h"

#include "support/BarePdf.h"

#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

using namespace kestrove;
using namespace kestrove::test;

namespace {

// Two pages of real text, the second turned by 90 degrees; a link on the first, an outline,
// and a form field whose widget sits on the first page.
void makeRichPdf(const QString& path)
{
    const QByteArray text1 = "BT /F1 24 Tf 72 700 Td (First page text) Tj ET";
    const QByteArray text2 = "BT /F1 24 Tf 72 500 Td (Second page text) Tj ET";
    // References go by position in this list: the first entry is object 1, so 5 0 R is the first
    // page's content and 8 0 R the form field. An entry added anywhere but at the end shifts the
    // numbers and breaks the references after it. The lengths are computed from the text, since a
    // stream whose length is wrong may not be read correctly.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /AcroForm << /Fields [8 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> "
        "/Contents 5 0 R /Annots [11 0 R 8 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Resources << /Font << /F1 7 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Length " + QByteArray::number(text1.size()) + " >>\nstream\n" + text1 + "\nendstream",
        "<< /Length " + QByteArray::number(text2.size()) + " >>\nstream\n" + text2 + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ada) /Rect [72 600 300 630] /P 3 0 R >>",
        "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
        "<< /Title (Start) /Parent 9 0 R /Dest [3 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 690 300 730] /A << /S /URI /URI (https://example.org/) >> >>",
    };
    kestrove::testing::writeBarePdf(path, objects, "1.7");
}

// Origin and height are fractions of the page and not points, so the same item fits a page of any
// size.
SignItem tickOn(int page, QPointF origin, double height)
{
    SignItem item;
    item.content = SignItem::Tick{};
    item.page = page;
    item.origin = origin;
    item.height = height;
    return item;
}

// Looks for a picture at any depth: a form XObject carries resources of its own, so an image could
// hide one level down. A missing key comes back as a null object, which the type checks turn into
// false.
bool hasImageXObject(QPDFObjectHandle resources)
{
    if (!resources.isDictionary()) return false;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return false;
    for (const std::string& key : xobjects.getKeys()) {
        QPDFObjectHandle x = xobjects.getKey(key);
        if (!x.isStream()) continue;
        QPDFObjectHandle dict = x.getDict();
        if (dict.getKey("/Subtype").isName() && dict.getKey("/Subtype").getName() == "/Image") return true;
        if (hasImageXObject(dict.getKey("/Resources"))) return true;
    }
    return false;
}

} // namespace

// Heights are fractions of the page width, even for the vertical size, so an item keeps its
// proportions on any page.
TEST(StampingTest, ItemShapesFollowThePageWidth)
{
    // A page 792 × 612 as shown (a 612 × 792 page turned by 90 degrees).
    const ItemPath tick = itemPath(tickOn(0, {0.5, 0.5}, 0.1), 792, 612);
    EXPECT_FALSE(tick.filled);
    EXPECT_NEAR(tick.lineWidth, 10.296, 1e-9);
    // The origin is 0.5 × 792 = 396 across and 0.5 × 612 = 306 down, and the size is 0.1 × 792 =
    // 79.2. The line width above is 0.13 of that size, 10.296.
    const QRectF box = itemBox(tickOn(0, {0.5, 0.5}, 0.1), 792, 612);
    EXPECT_NEAR(box.left(), 396, 1e-9);
    EXPECT_NEAR(box.top(), 306, 1e-9);
    EXPECT_NEAR(box.width(), 79.2, 1e-9);

    SignItem signature;
    // A signature 20 points high gets a line of 0.8 and one of 40 points gets 1.4, so the pen does
    // not thicken in full proportion to the size.
    signature.content = Signature{{{{0, 0}, {1, 0.5}, {2, 1}}}, 2};
    signature.height = 20.0 / 600;
    EXPECT_NEAR(itemPath(signature, 600, 800).lineWidth, 0.8, 1e-9);
    signature.height = 40.0 / 600;
    EXPECT_NEAR(itemPath(signature, 600, 800).lineWidth, 1.4, 1e-9);

    SignItem letter;
    letter.content = QStringLiteral("I");
    letter.height = 0.1;
    EXPECT_NEAR(itemBox(letter, 600, 800).width(), 0.4 * 60, 1e-9);
    EXPECT_TRUE(itemPath(letter, 600, 800).filled);

    // Items of one page keep their order from the list, so later ones are still drawn over earlier
    // ones.
    const QList<SignItem> items{tickOn(1, {}, 0.1), tickOn(0, {}, 0.1), tickOn(1, {0.2, 0.2}, 0.1)};
    const auto pages = itemsByPage(items);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[1], (QList<SignItem>{items[0], items[2]}));
}

TEST(StampingTest, ASignedCopyKeepsLinksOutlineFormAndTextAndStampsInVector)
{
    PdfPlace place;
    const QString original = place.file(QStringLiteral("contract.pdf"));
    makeRichPdf(original);
    SignItem name;
    name.content = QStringLiteral("Ada Lovelace");
    name.page = 0;
    name.origin = {0.1, 0.8};
    name.height = 0.05;
    // The last tick names a page that the two-page document does not have; signing has to succeed
    // all the same.
    const QList<SignItem> items{name, tickOn(1, {0.5, 0.5}, 0.1), tickOn(5, {0.1, 0.1}, 0.1)};

    const QString signedCopy = signPDF(place.ctx, original, items);
    EXPECT_EQ(QFileInfo(signedCopy).fileName(), QStringLiteral("contract signed.pdf"));

    QPDF pdf;
    pdf.processFile(QFile::encodeName(signedCopy).constData());
    QPDFObjectHandle root = pdf.getRoot();
    EXPECT_TRUE(root.getKey("/Outlines").isDictionary());
    EXPECT_TRUE(root.getKey("/AcroForm").getKey("/Fields").isArray());
    // The count stays at 1: the existing field survives, and stamping adds no form field of its
    // own.
    EXPECT_EQ(root.getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 1);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    QPDFObjectHandle annots = pages[0].getObjectHandle().getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    EXPECT_EQ(annots.getArrayNItems(), 2) << "the link and the field's widget stay on the page";
    EXPECT_EQ(pages[1].getObjectHandle().getKey("/Rotate").getIntValue(), 90);
    // A stamp drawn as a picture would blur when enlarged, so no page may contain an image.
    for (QPDFPageObjectHelper& page : pages) EXPECT_FALSE(hasImageXObject(page.getObjectHandle().getKey("/Resources")));

    // The page's own text is still there, and the stamped text is text-free vector outlines.
    QPdfDocument document;
    // The stamped name must not turn up in the extracted text, which shows that it was drawn as
    // outlines, while the page's own words must still be there.
    ASSERT_EQ(document.load(signedCopy), QPdfDocument::Error::None);
    EXPECT_TRUE(document.getAllText(0).text().contains(QStringLiteral("First page text")));
    EXPECT_FALSE(document.getAllText(0).text().contains(QStringLiteral("Ada")));
    EXPECT_TRUE(document.getAllText(1).text().contains(QStringLiteral("Second page text")));

    // The tick on the turned page is stamped upright where the page shows it: the middle of the page.
    const QImage shown = document.render(1, document.pagePointSize(1).toSize());
    ASSERT_FALSE(shown.isNull());
    // The page is rendered at one pixel per point, so the box worked out for a page of 792 by 612
    // can be used directly as pixels.
    const QRect tickBox(396, 306, 79, 79);
    int inked = 0;
    for (int y = tickBox.top(); y < tickBox.bottom(); ++y)
        for (int x = tickBox.left(); x < tickBox.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Black text and white paper have equal red and blue, so only the bluish ink of the
            // tick is counted. More than 200 of roughly 6000 pixels is enough to show that it is
            // there, without fixing its exact shape.
            if (c.blue() > c.red() + 40) ++inked;
        }
    EXPECT_GT(inked, 200);
}

// Compares bytes and not just content: with nothing to stamp, the copy must match the original
// exactly, which a document saved anew by a PDF writer would hardly do.
TEST(StampingTest, NoItemsGiveAnUnchangedCopy)
{
    PdfPlace place;
    const QString original = place.file(QStringLiteral("plain.pdf"));
    makeRichPdf(original);
    const QString copy = signPDF(place.ctx, original, {});
    QFile a(original), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST(StampingTest, ASignedCopyKeepsAnOwnerPasswordsRestrictions)
{
    PdfPlace place;
    const QString plain = place.file(QStringLiteral("plain.pdf"));
    makeRichPdf(plain);
    // Opens without a password; copying text and changing it are not allowed.
    const QString original = place.file(QStringLiteral("restricted.pdf"));
    {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(plain).constData());
        QPDFWriter writer(pdf, QFile::encodeName(original).constData());
        // The flags stand for accessibility, extracting, assembling, annotating, filling in forms
        // and other changes, in that order. Only the first is allowed; printing is allowed in
        // full, and the metadata is encrypted too.
        writer.setR6EncryptionParameters("", "owner secret", true, false, false, false, false, false, qpdf_r3p_full,
                                         true);
        // The file is produced only here. The source has to stay open until then, because QPDF
        // reads its objects when they are needed.
        writer.write();
    }

    const QString signedCopy = signPDF(place.ctx, original, {tickOn(0, {0.2, 0.3}, 0.05)});
    QPDF result;
    result.processFile(QFile::encodeName(signedCopy).constData());
    // The signed copy must be encrypted again with the same permissions: no extracting, no
    // changes, but printing in full. Losing them would turn signing into a way of lifting the
    // restrictions.
    EXPECT_TRUE(result.isEncrypted());
    EXPECT_FALSE(result.allowExtractAll());
    EXPECT_FALSE(result.allowModifyOther());
    EXPECT_TRUE(result.allowPrintHighRes());
    QPdfDocument shown;
    // It must also open in a viewer without a password, just as the restricted original does.
    ASSERT_EQ(shown.load(signedCopy), QPdfDocument::Error::None);
    EXPECT_EQ(shown.pageCount(), 2);
}
