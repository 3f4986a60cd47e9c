#include "tools/PdfPages.h"

#include "tools/PdfFixtures.h"
#include "tools/ToolError.h"
#include "support/Failures.h"
#include "support/Umask.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>

#include <gtest/gtest.h>

namespace kestrove {
using kestrove::testing::failureOf;

namespace {

using namespace test;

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

    EXPECT_EQ(QFileInfo(splitPDF(place.ctx, place.file("report.pdf"))).fileName(), "report split 2");
}

TEST(ExtractPages, KeepsTheGivenOrderAndSkipsMissingPages)
{
    PdfPlace place;
    makeTextPdf(place.file("doc.pdf"), {"One", "Two", "Three"});
    const QString pages = extractPages(place.ctx, place.file("doc.pdf"), {2, 7, 0});
    EXPECT_EQ(QFileInfo(pages).fileName(), "doc pages.pdf");
    EXPECT_EQ(pageTexts(pages), (QStringList{"Three", "One"}));

    EXPECT_EQ(failureOf([&] { extractPages(place.ctx, place.file("doc.pdf"), {3, 9}); }),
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
    EXPECT_EQ(load(locked)->error(), QPdfDocument::Error::IncorrectPassword);
    auto opened = load(locked, password);
    ASSERT_EQ(opened->error(), QPdfDocument::Error::None);
    EXPECT_EQ(opened->pageCount(), 1);

    EXPECT_EQ(failureOf([&] { lockPDF(place.ctx, locked, "again"); }), "This PDF is locked");
    EXPECT_EQ(failureOf([&] { unlockPDF(place.ctx, locked, "wrong"); }), "Wrong password");
    EXPECT_EQ(failureOf([&] { unlockPDF(place.ctx, locked, ""); }), "Wrong password");

    const QString unlocked = unlockPDF(place.ctx, locked, password);
    EXPECT_EQ(QFileInfo(unlocked).fileName(), "doc locked unlocked.pdf");
    EXPECT_EQ(load(unlocked)->error(), QPdfDocument::Error::None);
    EXPECT_EQ(pageTexts(unlocked), QStringList{"Private words"});
    EXPECT_TRUE(place.temporaryItems().isEmpty());
}

TEST(UnlockPdf, SaysAPdfWithoutAPasswordHasNoneAndWritesNothing)
{
    PdfPlace place;
    makeTextPdf(place.file("open.pdf"), {"Open words"});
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
    file.write("%PDF-1.4 nothing else");
    file.close();
    EXPECT_EQ(failureOf([&] { unlockPDF(place.ctx, place.file("fake.pdf"), "pw"); }), "This file can't be read");
}

} // namespace
} // namespace kestrove
