/*
 * Drives the password sheet from typed text to the PDFs that come out of it. The view tests show a
 * view built with the fixture's hooks, type into its fields and read its note and save button;
 * what the view hands over is recorded in log. The work itself runs later, in runWork(), so the
 * sheet's own behaviour can be judged first. log.order tells the two ways out apart: "close" alone
 * for Escape, "done" and then "close" for a save. The last test needs no view and calls the work
 * directly, so it can look at the shared password afterwards.
 */
#include "EditorFixture.h"

#include "editors/PasswordView.h"
#include "tools/PdfPages.h"

#include <QLabel>
#include <QLineEdit>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

TEST(PasswordsValid, NeedATextAndItsRepetitionWhenAdding)
{
    // The same word in two spellings: é as one code point, and e followed by a combining accent.
    // As plain QStrings they differ, yet the table expects them to count as one password, so a
    // bare == in passwordsValid would fail that row.
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    // When unlocking is true the repetition plays no part: "anything" with an empty again is
    // valid, and only an empty password is refused.
    struct Case {
        bool unlocking;
        QString password, again;
        bool valid;
    } cases[] = {
        {false, "", "", false},
        {false, "", "x", false},
        {false, "secret", "secret", true},
        {false, "secret", "secreT", false},
        {false, " ", " ", true}, // no minimum length, spaces count
        {false, composed, decomposed, true},
        {true, "", "", false},
        {true, "anything", "", true},
    };
    // The inputs go into the failure message because all rows share one expectation and would
    // otherwise look alike.
    for (const Case& c : cases)
        EXPECT_EQ(passwordsValid(c.unlocking, c.password, c.again), c.valid)
            << c.unlocking << " '" << str(c.password) << "' '" << str(c.again) << "'";
}

class PasswordViewTest : public EditorTest {};

TEST_F(PasswordViewTest, TheNoteAndSaveFollowBothFields)
{
    auto* view = show(new PasswordView({pdf("a.pdf", 1)}, false, hooks()));
    const QString keep = QStringLiteral("Keep it somewhere safe. Nobody can recover it for you.");
    const QString mismatch = QStringLiteral("The passwords don't match");
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view->note()->text(), keep);
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());

    // Filling the second field first gives an empty password against "abc", which is a mismatch
    // already.
    QTest::keyClicks(view->againField(), "abc");
    EXPECT_EQ(view->note()->text(), mismatch); // only the second field typed in
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
    QTest::keyClicks(view->passwordField(), "abc");
    EXPECT_EQ(view->note()->text(), keep);
    EXPECT_TRUE(view->buttons()->saveButton()->isEnabled());
    // Backspace leaves "ab" and the d makes it "abd": as long as "abc" but different, so comparing
    // lengths would not catch it.
    QTest::keyClick(view->againField(), Qt::Key_Backspace);
    QTest::keyClicks(view->againField(), "d");
    EXPECT_EQ(view->note()->text(), mismatch);
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
    QTest::keyClick(view->againField(), Qt::Key_Return); // disabled: nothing happens
    EXPECT_TRUE(log.works.isEmpty());
    // With the repetition empty the mismatch note goes away although "abc" still stands in the
    // first field. A disabled save button therefore doesn't imply that the note reports a problem.
    view->againField()->clear();
    EXPECT_EQ(view->note()->text(), keep);
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());

    QTest::keyClick(view->againField(), Qt::Key_Escape);
    EXPECT_TRUE(log.works.isEmpty());
    EXPECT_EQ(log.order, QStringList{"close"});
}

TEST_F(PasswordViewTest, APasswordTheEncryptionCantTakeIsRefusedInTheSheet)
{
    auto* view = show(new PasswordView({pdf("a.pdf", 1)}, false, hooks()));
    // Both fields get the same text, so a mismatch can't be what keeps save disabled. The limit
    // lies between 127 and 128 of these one-byte characters.
    const QString tooLong(128, QLatin1Char('x'));
    view->passwordField()->setText(tooLong);
    view->againField()->setText(tooLong);
    EXPECT_EQ(view->note()->text(), pdfPasswordProblem(tooLong));
    EXPECT_FALSE(view->note()->text().isEmpty());
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
    const QString fits(127, QLatin1Char('x'));
    view->passwordField()->setText(fits);
    view->againField()->setText(fits);
    EXPECT_TRUE(view->buttons()->saveButton()->isEnabled());
}

TEST_F(PasswordViewTest, LockingThenUnlockingGivesCopiesThatOpenAsTheyShould)
{
    const QString original = pdf("report.pdf", 2);
    auto* adding = show(new PasswordView({original}, false, hooks()));
    QTest::keyClicks(adding->passwordField(), "tidy river");
    QTest::keyClicks(adding->againField(), "tidy river");
    // Return in the second field saves, and the work has to be handed over before the sheet asks
    // to close.
    QTest::keyClick(adding->againField(), Qt::Key_Return);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    // The work hasn't run yet at this point, so it can't read the password from the fields later
    // and must carry its own.
    EXPECT_TRUE(adding->passwordField()->text().isEmpty()); // the fields let go of it at once
    const JobResult locked = runWork();
    // An assertion that stops the test, since outputs[0] is read below.
    ASSERT_EQ(locked.outputs, QStringList{file("report locked.pdf")}) << str(locked.failures.join(", "));
    // Without the password no page text can be read. The next line opens the same file with it and
    // finds both pages, which shows that the file is locked and not damaged.
    EXPECT_TRUE(pageTexts(locked.outputs[0]).isEmpty());
    EXPECT_EQ(pageTexts(locked.outputs[0], "tidy river"), QStringList({"1", "2"}));

    // A locked first file opens the sheet in removing mode: one field, no note.
    log = {};
    auto* removing = show(new PasswordView({locked.outputs[0], pdf("plain.pdf", 1)}, true, hooks()));
    EXPECT_EQ(removing->againField(), nullptr);
    EXPECT_EQ(removing->note(), nullptr);
    EXPECT_FALSE(removing->buttons()->saveButton()->isEnabled());
    QTest::keyClicks(removing->passwordField(), "tidy river");
    ASSERT_TRUE(removing->buttons()->saveButton()->isEnabled());
    QTest::mouseClick(removing->buttons()->saveButton(), Qt::LeftButton);
    const JobResult unlocked = runWork();
    // The plain second file goes through the same unlock, which has nothing to take off it.
    EXPECT_EQ(unlocked.outputs, QStringList{file("report locked unlocked.pdf")}) << str(unlocked.failures.join(", "));
    EXPECT_EQ(unlocked.failures, QStringList{"This PDF has no password"});
    EXPECT_EQ(pageTexts(file("report locked unlocked.pdf")), QStringList({"1", "2"}));
}

TEST_F(PasswordViewTest, AWrongPasswordFailsThatFileAndWritesNothing)
{
    const QString original = pdf("a.pdf", 1);
    const QString locked = lockPDF(ctx, original, QStringLiteral("right"));
    // Taken after locking, so the locked file belongs to the expected list and only something the
    // failed unlock left behind could change it.
    const QStringList before = files();
    auto* view = show(new PasswordView({locked}, true, hooks()));
    QTest::keyClicks(view->passwordField(), "wrong");
    QTest::keyClick(view->passwordField(), Qt::Key_Return);
    const JobResult result = runWork();
    EXPECT_TRUE(result.outputs.isEmpty());
    EXPECT_EQ(result.failures, QStringList{"Wrong password"});
    EXPECT_EQ(files(), before);
}

// The password travels only inside the work (the PDF library runs in this process, so no
// argument list ever carries it): nothing logged holds it, no result or failure text holds it,
// and the work's copy is wiped when it has run.
TEST_F(PasswordViewTest, ThePasswordLeavesNoTraceOnceTheWorkHasRun)
{
    // Static because a lambda converts to the plain function pointer Qt wants only if it captures
    // nothing. It outlives one run of the test, hence the clear().
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    const QString secret = QStringLiteral("Zq7-unique-secret");
    const QStringList urls{pdf("a.pdf", 1), file("missing.pdf")};
    // Shared with the work, so the test can see the text before the run and its absence
    // afterwards.
    auto hold = std::make_shared<PasswordHold>(QString(secret));
    const EditorWork work = passwordWork(urls, false, hold);
    EXPECT_EQ(hold->text(), secret);
    const JobResult result = work(ctx);
    // Put back before the checks. An assertion that returned early between the two handler calls
    // would leave the test's handler installed for later tests.
    qInstallMessageHandler(previous);

    EXPECT_EQ(result.outputs.size(), 1);
    EXPECT_EQ(result.failures, QStringList{"This file can't be read"});
    EXPECT_TRUE(hold->isEmpty());
    for (const QString& text : result.outputs + result.failures + messages) EXPECT_FALSE(text.contains(secret));
    // The page opens with the test's own copy of the password, so wiping the hold came after the
    // encryption had used it.
    EXPECT_EQ(pageTexts(result.outputs[0], secret), QStringList{"1"});
}

} // namespace
