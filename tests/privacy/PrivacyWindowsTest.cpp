/*
 * Works the sharing and signing windows as a user would, with mouse and keyboard events, once in
 * each language. The windows get recorded shell hooks instead of a real shell: pressing Save
 * leaves a job in the shell, and the test then runs that job itself and looks at the file it made.
 * Places on a picture or page are kept as fractions of its size, so the tests turn them into
 * pixels before they click.
 */
#include "privacy/SafeView.h"
#include "privacy/SignView.h"

#include "core/Texts.h"
#include "tools/PdfFixtures.h"
#include "tools/PictureFixtures.h"

#include <QColorSpace>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QTest>

#include "support/English.h"
#include "support/WindowShots.h"

using namespace kestrove;
using namespace kestrove::test;
using namespace kestrove::fixtures;
using vips::VImage;

namespace {

using Shell = kestrove::testing::RecordedShell;
using kestrove::testing::pictureOf;

class PrivacyWindows : public kestrove::testing::InEachLanguage {};

// The rectangle is in fractions of the picture, from 0 to 1. Each spot gets a fresh id, so two
// with the same kind and place are still distinct.
PrivateSpot spot(PrivateKind kind, QRectF rect, bool hidden = true)
{
    return {QUuid::createUuid(), kind, rect, hidden};
}

} // namespace

TEST_P(PrivacyWindows, ShareSafelyTogglesKindsBoxesAndSavesACleanCopy)
{
    PdfPlace place;
    // A photo with camera data, place and a colour profile, none of which the safe copy may keep.
    VImage photo = texture(800, 600).copy();
    photo.set("exif-ifd0-Make", "Kestrove Camera");
    photo.set("exif-ifd3-GPSLatitudeRef", "N");
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    // The image takes its own copy of the bytes, so it doesn't depend on icc staying alive.
    vips_image_set_blob_copy(photo.get_image(), "icc-profile-data", icc.constData(), size_t(icc.size()));
    const QString file = place.file(QStringLiteral("party.jpg"));
    photo.jpegsave(name(file).c_str(), VImage::option()->set("Q", 95));

    Shell shell;
    // Handing the spots in fixes their order, and the checks below rely on it: 0 and 1 are the
    // faces, 2 is the email address.
    const QList<PrivateSpot> found{spot(PrivateKind::face, {0.1, 0.1, 0.2, 0.3}),
                                   spot(PrivateKind::face, {0.6, 0.1, 0.2, 0.3}),
                                   spot(PrivateKind::email, {0.1, 0.8, 0.5, 0.1})};
    SafeView view(file, QImage(file), shell.hooks(), found);
    view.show();
    // The preview is not there at once after show(), so the size and the picture can only be
    // checked after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.preview().isNull(); }, 5000));
    // The 800 by 600 photo is scaled to a height of 500, and 800 * 500 / 600 gives the width.
    EXPECT_EQ(view.fittedSize(), QSizeF(666.6666666666666, 500));
    pictureOf(view, QStringLiteral("share-safely"));

    // The faces chip shows both faces, then hides both again.
    QTest::mouseClick(view.chip(PrivateKind::face), Qt::LeftButton);
    EXPECT_FALSE((*view.spots())[0].hidden);
    EXPECT_FALSE((*view.spots())[1].hidden);
    QTest::mouseClick(view.chip(PrivateKind::face), Qt::LeftButton);
    EXPECT_TRUE((*view.spots())[0].hidden);

    // A click on a box flips it; a drag adds a box of the user's own; a click on that removes it.
    SafeCanvas* canvas = view.canvas();
    // The email box covers 0.1 to 0.6 across and 0.8 to 0.9 down, so 0.3 and 0.85 fall well inside
    // it.
    const QPoint onEmail(int(0.3 * canvas->width()), int(0.85 * canvas->height()));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onEmail);
    EXPECT_FALSE((*view.spots())[2].hidden);
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(400, 200));
    QTest::mouseMove(canvas, QPoint(420, 215));
    QTest::mouseMove(canvas, QPoint(440, 230));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(440, 230));
    ASSERT_EQ(view.spots()->size(), 4);
    EXPECT_EQ(view.spots()->last().kind, PrivateKind::manual);
    EXPECT_TRUE(view.chip(PrivateKind::manual));
    // The middle of the box just drawn from (400, 200) to (440, 230). The count goes back from 4
    // to 3 because a manual box is removed, where a found one would only be flipped.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(420, 215));
    EXPECT_EQ(view.spots()->size(), 3);

    QTest::mouseClick(view.buttons()->saveButton(), Qt::LeftButton);
    // Save closes the window and hands over a job; the test runs it here with the context of its
    // own folder.
    ASSERT_TRUE(shell.work);
    EXPECT_EQ(shell.closed, 1);
    const JobResult result = (*shell.work)(place.ctx);
    ASSERT_EQ(result.outputs.size(), 1) << result.failures.join(u' ').toStdString();
    const QString safe = result.outputs.first();
    EXPECT_EQ(QFileInfo(safe).fileName(), QStringLiteral("party safe.jpg"));
    const VImage saved = opened(safe);
    // A type of 0 means that the image has no such field.
    EXPECT_EQ(saved.get_typeof("exif-data"), 0u);
    EXPECT_EQ(saved.get_typeof("xmp-data"), 0u);
    // The colour profile is treated differently from the Exif and XMP data: the safe copy must
    // carry one.
    EXPECT_NE(saved.get_typeof("icc-profile-data"), 0u);
    // The hidden face is a flat mosaic cell where the picture was textured.
    const QImage covered(safe);
    // The first face starts at (80, 60) in the 800 by 600 picture, so both pixels lie inside it.
    // The small tolerance leaves room for JPEG rounding.
    EXPECT_LT(qAbs(qGray(covered.pixel(90, 70)) - qGray(covered.pixel(92, 72))), 6);
}

TEST_P(PrivacyWindows, ShareSafelySearchesWhenShownAndSaysWhenNothingIsFound)
{
    QImage blank(600, 400, QImage::Format_RGB32);
    blank.fill(QColor(235, 235, 235));
    Shell shell;
    // No spots are passed this time, which makes the view look for them itself once it is shown.
    SafeView view(QStringLiteral("/nowhere/blank.png"), blank, shell.hooks());
    EXPECT_FALSE(view.buttons()->saveButton()->isEnabled());
    view.show();
    // The list is optional: without a value the search is still going on, while an empty list
    // means it ended and found nothing. Save stays disabled until then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.spots().has_value(); }, 20000));
    EXPECT_TRUE(view.spots()->isEmpty());
    EXPECT_EQ(view.status()->text(), localize("Nothing found. Drag over anything you want to hide."));
    EXPECT_TRUE(view.buttons()->saveButton()->isEnabled());
}

TEST_P(PrivacyWindows, SignaturePadDrawsAndUsesASignature)
{
    // The outer optional tells whether the pad has called back at all, the inner one whether it
    // brought a signature.
    std::optional<std::optional<Signature>> finished;
    SignaturePad pad([&](std::optional<Signature> s) { finished = s; });
    pad.show();
    EXPECT_FALSE(pad.clearButton()->isEnabled());
    EXPECT_FALSE(pad.buttons()->saveButton()->isEnabled());
    for (int i = 0; i < 4; ++i) QTest::mouseClick(pad.canvas(), Qt::LeftButton, {}, QPoint(100 + i, 100));
    EXPECT_FALSE(pad.buttons()->saveButton()->isEnabled()) << "four dots are not a signature";
    QTest::mousePress(pad.canvas(), Qt::LeftButton, {}, QPoint(60, 120));
    // Draws a zigzag: x % 40 alternates between 30 and 10, so y swings between 130 and 110.
    for (int x = 70; x <= 300; x += 20) QTest::mouseMove(pad.canvas(), QPoint(x, 120 + (x % 40) - 20));
    QTest::mouseRelease(pad.canvas(), Qt::LeftButton, {}, QPoint(300, 110));
    // Each click counts as a stroke too: four dots and one line.
    EXPECT_EQ(pad.canvas()->strokes().size(), 5);
    EXPECT_TRUE(pad.buttons()->saveButton()->isEnabled());
    pictureOf(pad, QStringLiteral("signature-pad"));
    QTest::mouseClick(pad.buttons()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(finished && *finished);
    EXPECT_GT((*finished)->aspect, 1);
}

TEST_P(PrivacyWindows, SigningPlacesMovesResizesDeletesAndSaves)
{
    PdfPlace place;
    const QString file = place.file(QStringLiteral("lease.pdf"));
    makeTextPdf(file, {QStringLiteral("Page one"), QStringLiteral("Page two"), QStringLiteral("Page three")});
    auto document = std::make_shared<QPdfDocument>();
    ASSERT_EQ(document->load(file), QPdfDocument::Error::None);
    // Five points in a zigzag, 80 wide and 40 high. The result is dereferenced at once, so the
    // strokes have to be enough for a signature.
    const Signature stored = *signatureFromStrokes({{{0, 0}, {20, 40}, {40, 0}, {60, 40}, {80, 20}}});

    Shell shell;
    SignView view(file, document, shell.hooks(), stored);
    // Set before the window is shown, so that the test works with a file in its own folder.
    view.signatureFile = place.file(QStringLiteral("signature.json"));
    view.show();
    EXPECT_FALSE(view.pad()) << "a stored signature needs no pad";
    EXPECT_FALSE(view.button(QStringLiteral("signature")) == nullptr);
    EXPECT_FALSE(view.buttons()->saveButton()->isEnabled());
    EXPECT_EQ(view.counter()->text(), QStringLiteral("1 / 3"));

    QTest::mouseClick(view.button(QStringLiteral("signature")), Qt::LeftButton);
    ASSERT_EQ(view.items().size(), 1);
    EXPECT_NEAR(view.items()[0].origin.y(), 0.45, 1e-9);
    EXPECT_NEAR(view.items()[0].height, 0.08, 1e-9);
    // The new item goes to the end of the list and is selected, so it is items()[1] and the text
    // field belongs to it.
    QTest::mouseClick(view.button(QStringLiteral("date")), Qt::LeftButton);
    EXPECT_NEAR(view.items()[1].origin.y(), 0.485, 1e-9);
    EXPECT_TRUE(view.textField()->isVisible()) << "a selected text can be edited";
    // Selecting the text first makes the typed name replace the date instead of being added to it.
    view.textField()->selectAll();
    QTest::keyClicks(view.textField(), QStringLiteral("Ada"));
    EXPECT_EQ(std::get<QString>(view.items()[1].content), QStringLiteral("Ada"));
    pictureOf(view, QStringLiteral("signing"));

    // Drag the signature to the right; then resize it by its handle.
    SignPage* page = view.pageView();
    const QRectF box = page->boxOf(view.items()[0]);
    const QPoint grab = box.center().toPoint();
    QTest::mousePress(page, Qt::LeftButton, {}, grab);
    QTest::mouseMove(page, grab + QPoint(30, 0));
    // Measured from the point of the press, not from the last move: the whole drag is 60 pixels,
    // not 90.
    QTest::mouseMove(page, grab + QPoint(60, 0));
    QTest::mouseRelease(page, Qt::LeftButton, {}, grab + QPoint(60, 0));
    // The box reaches 6 pixels past the item on the left, so the item itself began at box.left() +
    // 6 and has moved by 60. The tolerance covers rounding to whole pixels.
    EXPECT_NEAR(view.items()[0].origin.x() * page->width(), box.left() + 6 + 60, 1.5);
    const double before = view.items()[0].height;
    // Worked out anew, because the drag has moved the box and its corner with it.
    const QPoint handle = page->boxOf(view.items()[0]).bottomRight().toPoint();
    QTest::mousePress(page, Qt::LeftButton, {}, handle);
    QTest::mouseMove(page, handle + QPoint(40, 20));
    QTest::mouseRelease(page, Qt::LeftButton, {}, handle + QPoint(40, 20));
    EXPECT_GT(view.items()[0].height, before);

    // A tick on page two, then delete the date on page one.
    QTest::mouseClick(view.button(QStringLiteral("tick")), Qt::LeftButton);
    view.movePage(1);
    QTest::mouseClick(view.button(QStringLiteral("tick")), Qt::LeftButton);
    // Pages are counted from 0, so this is the second page, although the counter shows the first
    // one as 1.
    EXPECT_EQ(view.items().last().page, 1);
    view.movePage(-1);
    // Selected by id, after going back to the page the date is on.
    view.select(view.items()[1].id);
    view.deleteSelected();
    // Signature, date and one tick on each of two pages make four items; without the date three
    // are left.
    EXPECT_EQ(view.items().size(), 3);

    QTest::mouseClick(view.buttons()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(shell.work);
    const JobResult result = (*shell.work)(place.ctx);
    ASSERT_EQ(result.outputs.size(), 1) << result.failures.join(u' ').toStdString();
    EXPECT_EQ(QFileInfo(result.outputs.first()).fileName(), QStringLiteral("lease signed.pdf"));
}

TEST_P(PrivacyWindows, WithoutAStoredSignatureThePadOpensAndANewOneIsStoredPrivately)
{
    PdfPlace place;
    const QString file = place.file(QStringLiteral("form.pdf"));
    makeTextPdf(file, {QStringLiteral("Only page")});
    auto document = std::make_shared<QPdfDocument>();
    ASSERT_EQ(document->load(file), QPdfDocument::Error::None);
    Shell shell;
    SignView view(file, document, shell.hooks(), std::nullopt);
    view.signatureFile = place.file(QStringLiteral("Kestrove/signature.json"));
    view.show();
    ASSERT_TRUE(view.pad());
    EXPECT_FALSE(view.counter()->isVisible()) << "one page: no page buttons";
    // Calls the pad's callback directly instead of drawing. One call has to do both: put the
    // signature on the page and store it in the file.
    view.padFinished(signatureFromStrokes({{{0, 0}, {20, 10}, {40, 0}, {60, 10}, {80, 5}}}));
    EXPECT_EQ(view.items().size(), 1);
    EXPECT_TRUE(loadSignature(view.signatureFile));
    // Neither the group nor others may read the stored signature, so nothing may be left after
    // masking with those two bits.
    EXPECT_EQ(QFile(view.signatureFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_P(PrivacyWindows, ClosingThePadFromItsTitleBarIsCancelAndItOpensAgain)
{
    PdfPlace place;
    const QString file = place.file(QStringLiteral("form.pdf"));
    makeTextPdf(file, {QStringLiteral("Only page")});
    auto document = std::make_shared<QPdfDocument>();
    ASSERT_EQ(document->load(file), QPdfDocument::Error::None);
    Shell shell;
    SignView view(file, document, shell.hooks(), std::nullopt);
    view.signatureFile = place.file(QStringLiteral("signature.json"));
    view.show();
    ASSERT_TRUE(view.pad());
    view.pad()->close();
    // A closed pad is deleted through a deferred event, and no event loop runs here to deliver it.
    // Sending such events by hand makes the pad go away before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view.pad()) << "the closed pad is gone";
    EXPECT_TRUE(view.items().isEmpty()) << "closing is Cancel";
    QTest::mouseClick(view.button(QStringLiteral("signature")), Qt::LeftButton);
    ASSERT_TRUE(view.pad()) << "without a signature, Signature opens the pad";
    view.pad()->close();
    // The old pad has to be gone first, so that the one found below is sure to be new.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(view.button(QStringLiteral("newSignature")), Qt::LeftButton);
    SignaturePad* again = view.pad();
    ASSERT_TRUE(again) << "New signature opens the pad again";
    EXPECT_TRUE(again->isVisible());
}

// Every test above runs twice, and the suffix in its name tells the language: false is English,
// true is Turkish.
INSTANTIATE_TEST_SUITE_P(InBothLanguages, PrivacyWindows, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& language) {
                             return language.param ? "Turkish" : "English";
                         });
