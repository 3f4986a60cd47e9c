/*
 * Splits, extracts, locks and unlocks small PDFs, then opens the results again to check names,
 * page texts and passwords. Each test has its own PdfPlace, so results land beside the sources and
 * a listing shows whether a refused call wrote anything. Failures are compared by the message the
 * user would see. For PDFs locked by other programs, the encryption is applied with qpdf directly
 * instead of through lockPDF.
 */
#include "tools/PdfPages.h"

#include "support/Failures.h"
#include "support/Umask.h"
#include "tools/PdfFixtures.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace kestrove {
using kestrove::testing::failureOf;

namespace {

using namespace test;

// With the umask 022 a folder is expected at 0755 and a page at 0644. A private mode carried over
// from a temporary folder would fail here.
TEST(SplitPdf, WritesOnePdfPerPageIntoASplitFolder)
{
    // The folder and its pages are the user's results like any other: what the umask allows.
    const kestrove::testing::UmaskForTest umask(022);
    PdfPlace place;
    makeTextPdf(place.file("report.pdf"), {"One", "Two", "Three"});
    const QString folder = splitPDF(place.ctx, place.file("report.pdf"));
    EXPECT_EQ(QFileInfo(folder).fileName(), "report split");
    EXPECT_EQ(place.names(folder), (QStringList{"Page 1.pdf", "Page 2.pdf", "Page 3.pdf"}));
    EXPECT_EQ(pageTexts(QDir(folder).filePath("Page 1.pdf")), QStringList{"One"});
    EXPECT_EQ(pageTexts(QDir(folder).filePath("Page 3.pdf")), QStringList{"Three"});
    EXPECT_EQ(kestrove::testing::permissionsOf(folder), 0755);
    EXPECT_EQ(kestrove::testing::permissionsOf(QDir(folder).filePath("Page 1.pdf")), 0644);

    // A second split must not write into the first folder; the taken name gets a number.
    EXPECT_EQ(QFileInfo(splitPDF(place.ctx, place.file("report.pdf"))).fileName(), "report split 2");
}

TEST(ExtractPages, KeepsTheGivenOrderAndSkipsMissingPages)
{
    PdfPlace place;
    makeTextPdf(place.file("doc.pdf"), {"One", "Two", "Three"});
    // Page numbers count from zero: 2 is the third page, 7 doesn't exist and is skipped, 0 is the
    // first page. The result follows the list, not the document.
    const QString pages = extractPages(place.ctx, place.file("doc.pdf"), {2, 7, 0});
    EXPECT_EQ(QFileInfo(pages).fileName(), "doc pages.pdf");
    EXPECT_EQ(pageTexts(pages), (QStringList{"Three", "One"}));

    // In a document of three pages, 3 is the first number past the end. With no page left to
    // write, the call fails instead of making an empty PDF.
    EXPECT_EQ(failureOf([&] {
                  extractPages(place.ctx, place.file("doc.pdf"), {3, 9});
              }),
              "The result couldn't be saved");
}

TEST(LockPdf, LocksWithThePasswordAndUnlocksOnlyWithIt)
{
    // A password with Turkish letters: both the writer and the reader take it as UTF-8.
    const QString password = QString::fromUtf8("gizli şifre ğı");
    PdfPlace place;
    makeTextPdf(place.file("doc.pdf"), {"Private words"});
    const QString locked = lockPDF(place.ctx, place.file("doc.pdf"), password);
    EXPECT_EQ(QFileInfo(locked).fileName(), "doc locked.pdf");
    // Opened without a password first, to show that the copy really asks for one.
    EXPECT_EQ(load(locked)->error(), QPdfDocument::Error::IncorrectPassword);
    auto opened = load(locked, password);
    ASSERT_EQ(opened->error(), QPdfDocument::Error::None);
    EXPECT_EQ(opened->pageCount(), 1);

    // A locked PDF is refused whatever new password is given, so the existing lock can't be
    // replaced this way.
    EXPECT_EQ(failureOf([&] { lockPDF(place.ctx, locked, "again"); }), "This PDF is locked");
    EXPECT_EQ(failureOf([&] { unlockPDF(place.ctx, locked, "wrong"); }), "Wrong password");
    EXPECT_EQ(failureOf([&] { unlockPDF(place.ctx, locked, ""); }), "Wrong password");

    const QString unlocked = unlockPDF(place.ctx, locked, password);
    // The ending is added to the name of the locked copy, so both endings appear.
    EXPECT_EQ(QFileInfo(unlocked).fileName(), "doc locked unlocked.pdf");
    EXPECT_EQ(load(unlocked)->error(), QPdfDocument::Error::None);
    EXPECT_EQ(pageTexts(unlocked), QStringList{"Private words"});
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

// What the password sheet and the engine refuse: more than AES-256 takes (127 bytes of UTF-8
// once prepared), and what SASLprep prohibits. Spaces of other kinds are prepared into plain
// ones, so either form opens the copy.
TEST(LockPdf, RefusesAPasswordTheEncryptionCantTakeAndPreparesTheRest)
{
    PdfPlace place;
    makeTextPdf(place.file("doc.pdf"), {"Private words"});
    const QString tooLong = "This password is too long";
    // An empty problem means the password is accepted. The limit is in bytes, not characters: 127
    // letters a pass and 128 don't, and 64 letters of two bytes each also make 128.
    const struct {
        QString password;
        QString problem;
    } cases[] = {{QString(127, u'a'), {}},
                 {QString(128, u'a'), tooLong},
                 {QString(64, QChar(0x015F)), tooLong}, // ş is two bytes
                 {QString(100000, u'x'), tooLong},
                 {QString(), "The password can't be empty"},
                 {QString(QChar(0x00AD)), "The password can't be empty"}, // a soft hyphen prepares to nothing
                 {QStringLiteral("tab\there"), "This password has characters that can't be used"},
                 {QString::fromUtf8("\xEE\x80\x80private"), "This password has characters that can't be used"}};
    // The check on its own and the locking itself must agree, so each refused password is tried on
    // both with the same message expected. Only the first 20 characters are printed, as one case
    // has 100000.
    for (const auto& c : cases) {
        EXPECT_EQ(pdfPasswordProblem(c.password), c.problem) << c.password.left(20).toStdString();
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(failureOf([&] { lockPDF(place.ctx, place.file("doc.pdf"), c.password); }), c.problem);
        }
    }
    // None of the refused attempts may have left a file beside the source.
    EXPECT_EQ(place.names(), QStringList{"doc.pdf"});

    const QString longest = lockPDF(place.ctx, place.file("doc.pdf"), QString(127, u'a'));
    EXPECT_EQ(load(longest, QString(127, u'a'))->error(), QPdfDocument::Error::None);
    // Locked with a no-break space, opened below with a plain one, and then unlocked with the form
    // first typed.
    const QString spaced = lockPDF(place.ctx, place.file("doc.pdf"), QString::fromUtf8("two\xC2\xA0words"));
    EXPECT_EQ(load(spaced, "two words")->error(), QPdfDocument::Error::None);
    EXPECT_EQ(pageTexts(unlockPDF(place.ctx, spaced, QString::fromUtf8("two\xC2\xA0words"))),
              QStringList{"Private words"});
}

// PDFs locked by other programs: the older revisions keep a password in PDFDocEncoding, and a
// password may have been typed in the other Unicode form (NFD against NFC).
TEST(UnlockPdf, TriesTheFormsAnotherProgramMayHaveStoredThePasswordIn)
{
    PdfPlace place;
    makeTextPdf(place.file("doc.pdf"), {"Private words"});
    // Writes a copy of doc.pdf under another name with the encryption the callback sets. The
    // callback has to run before write, as the parameters are used while writing.
    const auto lockWith = [&](const QString& name, const std::function<void(QPDFWriter&)>& encrypt) {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(place.file("doc.pdf")).constData());
        const QByteArray target = QFile::encodeName(place.file(name)); // the writer keeps the pointer
        QPDFWriter writer(pdf, target.constData());
        encrypt(writer);
        writer.write();
        return place.file(name);
    };
    // One byte for ü, as the older revisions store it. The escape ends by itself at the l, which
    // is no hex digit.
    const char* latin = "M\xFCller"; // "Müller" in PDFDocEncoding
    const QString nfc = QString::fromUtf8("M\xC3\xBCller");
    // The same word with a plain u followed by the combining diaeresis U+0308.
    const QString nfd = QString::fromUtf8("Mu\xCC\x88ller");
    const QString rc4 = lockWith("rc4.pdf", [&](QPDFWriter& w) {
        w.setR3EncryptionParametersInsecure(latin, latin, true, true, true, true, true, true, qpdf_r3p_full);
    });
    // The last two flags encrypt the metadata and choose AES; revision 4 would otherwise use RC4.
    const QString aes128 = lockWith("aes128.pdf", [&](QPDFWriter& w) {
        w.setR4EncryptionParametersInsecure(latin, latin, true, true, true, true, true, true, qpdf_r3p_full, true,
                                            true);
    });
    // Kept in a variable because the callback passes bare pointers into it.
    const QByteArray utf8 = nfc.toUtf8();
    const QString aes256 = lockWith("aes256.pdf", [&](QPDFWriter& w) {
        w.setR6EncryptionParameters(utf8.constData(), utf8.constData(), true, true, true, true, true, true,
                                    qpdf_r3p_full, true);
    });
    // Three encryptions with two typed forms each give six unlocks, and both forms must open every
    // copy.
    for (const QString& locked : {rc4, aes128, aes256}) {
        for (const QString& typed : {nfc, nfd}) {
            // Stays empty if unlocking throws; the text check then fails too, and the loop goes on
            // to the next pair.
            QString result;
            EXPECT_NO_THROW(result = unlockPDF(place.ctx, locked, typed)) << locked.toStdString();
            EXPECT_EQ(pageTexts(result), QStringList{"Private words"}) << locked.toStdString();
        }
        // Trying other forms must not go as far as dropping the diaeresis: a plain u is a
        // different password.
        EXPECT_EQ(failureOf([&] { unlockPDF(place.ctx, locked, "Muller"); }), "Wrong password");
    }
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

TEST(UnlockPdf, SaysAPdfWithoutAPasswordHasNoneAndWritesNothing)
{
    PdfPlace place;
    makeTextPdf(place.file("open.pdf"), {"Open words"});
    // Listed before the call, so the comparison shows that the refusal added no file.
    const QStringList before = place.names();
    EXPECT_EQ(failureOf([&] { unlockPDF(place.ctx, place.file("open.pdf"), "anything"); }), "This PDF has no password");
    EXPECT_EQ(place.names(), before);
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

TEST(UnlockPdf, RefusesWhatIsNotAPdf)
{
    PdfPlace place;
    QFile file(place.file("fake.pdf"));
    file.open(QIODevice::WriteOnly);
    // The header alone looks like a PDF, but no objects follow. The file is closed before the call
    // so that these bytes are on disk.
    file.write("%PDF-1.4 nothing else");
    file.close();
    EXPECT_EQ(failureOf([&] { unlockPDF(place.ctx, place.file("fake.pdf"), "pw"); }), "This file can't be read");
}

} // namespace
} // namespace kestrove
