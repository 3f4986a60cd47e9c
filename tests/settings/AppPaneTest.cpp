/*
 * Clicks through the app settings pane and checks what each control changes: the autostart entry
 * on disk, the stored preferences, and the notes and texts on the pane itself. The fixture points
 * XDG_CONFIG_HOME into its own folder and builds an Updater that can reach no feed, so neither the
 * real login setup nor the network matters. Failures are provoked too, through a login item that
 * refuses and an update check that can't connect.
 */
#include "settings/AppPane.h"

#include "SettingsFixtures.h"
#include "platform/desktop/Autostart.h"
#include "settings/SettingsControls.h"
#include "settings/Updater.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace kestrove;
using namespace kestrove::test;

namespace {

class AppPaneTest : public SettingsFile {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and, in TearDown, taken down last, so the changes made
        // here sit inside its lifetime.
        SettingsFile::SetUp();
        // qgetenv gives a null array for a variable that isn't set and an empty one for a variable
        // set to nothing; TearDown needs that difference to restore the right state.
        saved_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        UpdaterSetup none;
        // A loopback address, so a check started by a test fails without leaving the machine.
        none.feedBase = QUrl(QStringLiteral("https://127.0.0.1:1/"));
        none.lookDaily = [] { return false; };
        updater = std::make_unique<Updater>(none);
    }
    void TearDown() override
    {
        if (saved_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved_);
        SettingsFile::TearDown();
    }

    // Lives longer than the panes, which are locals of the test bodies and are built on it.
    std::unique_ptr<Updater> updater;

private:
    QByteArray saved_;
};

} // namespace

TEST_F(AppPaneTest, OpenAtLoginWritesAndRemovesTheAutostartEntry)
{
    AppPane pane(*settings, *updater);
    pane.show();
    EXPECT_FALSE(pane.loginSwitch()->isChecked());
    QTest::mouseClick(pane.loginSwitch(), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(platform::autostartEntryPath()));
    EXPECT_TRUE(pane.loginSwitch()->isChecked());
    QTest::mouseClick(pane.loginSwitch(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(platform::autostartEntryPath()));

    // A change that fails says why and shows the switch as it really is.
    AppPane failing(*settings, *updater,
                    LoginItem{[] { return false; },
                              [](bool, QString* error) {
                                  *error = QStringLiteral("No autostart folder");
                                  return false;
                              }});
    // This login item reports "off" when asked and turns down each change with a text, so the
    // click can't take effect.
    failing.show();
    QTest::mouseClick(failing.loginSwitch(), Qt::LeftButton);
    // After the refusal the switch goes back to what the login item reports, not to what was
    // clicked.
    EXPECT_FALSE(failing.loginSwitch()->isChecked());
    EXPECT_EQ(failing.generalGroup()->noteText(), QStringLiteral("No autostart folder"));
}

TEST_F(AppPaneTest, TheTrayIconTheLanguageAndMusicChangeTheSettingsLive)
{
    AppPane pane(*settings, *updater);
    pane.show();
    pane.resize(440, pane.sizeHint().height()); // as wide as in the settings window
    // Runs the event loop briefly, so the new size is laid out before the clicks aim at the
    // controls.
    QTest::qWait(30);
    QTest::mouseClick(pane.trayIconSwitch(), Qt::LeftButton);
    EXPECT_FALSE(settings->prefs().menuBar);
    EXPECT_EQ(pane.generalGroup()->noteText(), QStringLiteral("To get back here, start Kestrove again."));
    QTest::mouseClick(pane.trayIconSwitch(), Qt::LeftButton);
    EXPECT_TRUE(pane.generalGroup()->noteText().isEmpty());

    // Segment 2 is Turkish and segment 0 follows the system; the note stays just while the choice
    // differs from the system's.
    QTest::mouseClick(pane.languageChoice()->segment(2), Qt::LeftButton);
    EXPECT_EQ(settings->prefs().language, AppLanguage::turkish);
    EXPECT_TRUE(turkishUI()) << "the texts follow at once";
    EXPECT_FALSE(pane.languageGroup()->noteText().isEmpty());
    QTest::mouseClick(pane.languageChoice()->segment(0), Qt::LeftButton);
    EXPECT_EQ(settings->prefs().language, AppLanguage::system);
    EXPECT_TRUE(pane.languageGroup()->noteText().isEmpty());

    QTest::mouseClick(pane.musicSwitch(), Qt::LeftButton);
    // reread() looks at the settings file, so this proves the change was saved and not just held
    // in memory.
    EXPECT_TRUE(reread().onlineMusic);
    EXPECT_TRUE(pane.musicGroup()->noteText().contains(QStringLiteral(KESTROVE_LYRICS_HOST)));
}

TEST_F(AppPaneTest, TheUpdateRowFollowsTheUpdater)
{
    AppPane pane(*settings, *updater);
    EXPECT_EQ(pane.statusText(), QStringLiteral("Version ") + currentVersion());
    EXPECT_EQ(pane.updateButton()->text(), QStringLiteral("Check now"));
    QTest::mouseClick(pane.updateButton(), Qt::LeftButton);
    // Nothing listens on that port: the check ends as a failure, said on the row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->state().kind == Updater::Kind::failed; }, 10000));
    EXPECT_EQ(pane.statusRow()->titleText(), QStringLiteral("Couldn't look for updates. Try again later."));
    // A failed check must leave the button usable, or the row's advice to try again couldn't be
    // followed.
    EXPECT_TRUE(pane.updateButton()->isEnabled());

    UpdaterSetup none;
    none.feedBase = QUrl();
    // Declared before the pane built on it, so it is destroyed after that pane.
    Updater silent(none);
    AppPane quiet(*settings, silent);
    EXPECT_EQ(quiet.statusText(), QStringLiteral("This build doesn't look for updates"));
    EXPECT_FALSE(quiet.updateButton()->isEnabled());
}
