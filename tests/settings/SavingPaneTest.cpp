/*
 * Clicks the controls of a SavingPane and checks what reaches the file, how often the folder
 * dialog was asked for, and what the rows show afterwards. A test sets up its clipboard history,
 * if it needs one, before open() builds and shows the pane; the dialog's answer is set before the
 * click that asks for it. Results are mostly read with reread(), so a value counts as stored only
 * once a new run would see it.
 */
#include "settings/SavingPane.h"

#include "SettingsFixtures.h"
#include "settings/SettingsControls.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kestrove;

namespace {

class SavingPaneAsUsed : public test::SettingsFile {
protected:
    // Without a history the pane gets a null pointer, which the tests of folders and switches rely
    // on. A failed ASSERT here returns from this helper only; the test body goes on.
    void open(ClipHistory* history = nullptr)
    {
        pane = std::make_unique<SavingPane>(*settings, ports, history);
        pane->resize(396, 800);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    void click(QAbstractButton* b)
    {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // A member of the derived class is destroyed before those of its base, so the pane goes before
    // the settings and ports it refers to.
    std::unique_ptr<SavingPane> pane;
};

TEST_F(SavingPaneAsUsed, OneFolderWithoutAFolderAsksForOneAndStoresItThenThePlace)
{
    open();
    EXPECT_FALSE(pane->folderRow()->isVisible());
    ports.folderAnswer = QDir::homePath() + QStringLiteral("/Documents/Results");
    // Created after open(), so it counts just the changes made by the click.
    QSignalSpy changes(settings.get(), &Settings::changed);
    click(pane->placeChoice()->segment(int(SavePlace::folder)));
    EXPECT_EQ(ports.folderAsked, 1);
    EXPECT_EQ(changes.count(), 2); // the folder first, then the place
    const Prefs p = reread();
    EXPECT_EQ(p.place, SavePlace::folder);
    EXPECT_EQ(p.folder, ports.folderAnswer);
    // The argument is the downloads folder; with a place of "folder" it must be ignored.
    EXPECT_EQ(p.saveFolderURL(QStringLiteral("/home/u/Downloads")), ports.folderAnswer);
    EXPECT_TRUE(pane->folderRow()->isVisible());
    EXPECT_EQ(pane->folderRow()->titleText(), QStringLiteral("Results"));
    EXPECT_EQ(pane->folderRow()->detailText(), QStringLiteral("~/Documents/Results"));

    // Beside hides the row and keeps the folder; One folder again takes it without asking.
    click(pane->placeChoice()->segment(int(SavePlace::beside)));
    EXPECT_FALSE(pane->folderRow()->isVisible());
    EXPECT_EQ(reread().folder, ports.folderAnswer);
    click(pane->placeChoice()->segment(int(SavePlace::folder)));
    EXPECT_EQ(ports.folderAsked, 1);
    EXPECT_EQ(reread().place, SavePlace::folder);

    // Change… cancelled keeps the folder.
    ports.folderAnswer.reset();
    click(pane->changeButton());
    // The dialog did open a second time, but an answer of nullopt must leave the stored path
    // alone.
    EXPECT_EQ(ports.folderAsked, 2);
    EXPECT_EQ(reread().folder, QDir::homePath() + QStringLiteral("/Documents/Results"));
}

TEST_F(SavingPaneAsUsed, ACancelledDialogShowsTheStoredPlaceAgain)
{
    open();
    // folderAnswer is nullopt unless a test sets it, so this dialog counts as cancelled.
    click(pane->placeChoice()->segment(int(SavePlace::folder)));
    EXPECT_EQ(ports.folderAsked, 1);
    // The clicked segment must not stay chosen: with no folder given, the control has to return to
    // the stored place.
    EXPECT_EQ(pane->placeChoice()->chosen(), int(SavePlace::beside));
    EXPECT_EQ(reread().place, SavePlace::beside);
    EXPECT_FALSE(QFile::exists(path())) << "nothing changed, nothing written";
}

TEST_F(SavingPaneAsUsed, TheDoneSwitchesAndDownloadsAreStored)
{
    open();
    click(pane->revealSwitch());
    click(pane->soundSwitch());
    click(pane->placeChoice()->segment(int(SavePlace::downloads)));
    const Prefs p = reread();
    EXPECT_TRUE(p.reveal);
    EXPECT_TRUE(p.doneSound);
    EXPECT_EQ(p.place, SavePlace::downloads);
}

TEST_F(SavingPaneAsUsed, TheClipboardSwitchAndClearAllButStarred)
{
    test::FakeClips clips;
    clips.clips = 12;
    clips.starred = 3;
    open(&clips);
    EXPECT_EQ(pane->clipsRow()->titleText(), QStringLiteral("12 saved"));
    EXPECT_TRUE(pane->clearButton()->isEnabled());
    click(pane->clipboardSwitch());
    EXPECT_TRUE(clips.on);
    click(pane->clearButton()); // at once, without asking
    // The fake sets its 12 clips to the 3 starred ones and emits changed(), and the row follows.
    // Nothing is left to clear once the count equals the starred count, so the button goes off.
    EXPECT_EQ(pane->clipsRow()->titleText(), QStringLiteral("3 saved"));
    EXPECT_FALSE(pane->clearButton()->isEnabled());
    click(pane->clipboardSwitch());
    EXPECT_FALSE(clips.on);
    EXPECT_EQ(clips.clips, 3) << "switching off keeps the clips";

    test::FakeClips empty;
    // make_unique in open() would build the new pane before the old one is destroyed; the reset
    // keeps the two from overlapping.
    pane.reset();
    open(&empty);
    EXPECT_EQ(pane->clipsRow()->titleText(), QStringLiteral("0 saved"));
    EXPECT_FALSE(pane->clearButton()->isEnabled());
}

} // namespace
