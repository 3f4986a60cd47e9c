// The settings window on a real X server with a window manager: a picture of every tab in
// English and in Turkish, written to the build folder (screenshots/) for a person to look at,
// and Qt's folder dialog speaking Turkish beside the Turkish interface.

#include "settings/SettingsView.h"

#include "SettingsFixtures.h"
#include "dial/DialView.h"
#include "settings/QtTranslations.h"
#include "settings/SettingsControls.h"

#include "platform/TestX11.h"
#include "support/ChildRun.h"
#include "support/WindowOnScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace kestrove;

namespace {

using kestrove::testing::shootWindow;
using kestrove::testing::shotFolder;

// Helpers for the one test below. They run in the child process, where Qt is connected to the
// test's own X server.
class SettingsPictures : public test::SettingsFile {
protected:
    // Fills the settings first, then opens one window and walks it through both languages and
    // their tabs. The loop ends in Turkish, which is why the evening picture taken after it
    // carries "tr" in its name.
    void takeAll()
    {
        QDir().mkpath(shotFolder());
        test::FakeClips clips;
        clips.clips = 12;
        clips.starred = 3;
        // A key, a folder and some clips give the tabs real content to show instead of empty rows.
        change([](Prefs& p) {
            p.hotKeys.insert(QStringLiteral("quickDial"), HotKey(0x28, 0xC0000, QStringLiteral("K")));
            p.place = SavePlace::folder;
            p.folder = QDir::homePath() + QStringLiteral("/Documents/Results");
        });
        SettingsView window(*settings, ports, &clips);
        window.present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Being exposed is not enough: activation comes from the window manager and may arrive
        // later, and the pictures should show an active window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000));
        for (const char* language : {"en", "tr"}) {
            change([&](Prefs& p) {
                // Both operands are char pointers, so == would compare addresses and not the text.
                p.language = qstrcmp(language, "tr") == 0 ? AppLanguage::turkish : AppLanguage::english;
            });
            for (SettingsTab tab : allCases<SettingsTab>()) {
                window.setTab(tab);
                // Pointer over a slice, so the lit slice and its chips show too.
                const QPoint centre = window.preview().rect().center();
                // The pointer still rests at (0, -85) from the previous round, and a move to the
                // same spot reports nothing. Going to (1, -84) first makes the second move count.
                QTest::mouseMove(&window.preview(), centre + QPoint(1, -84));
                QTest::mouseMove(&window.preview(), centre + QPoint(0, -85));
                // Called between the hover and the shot, so that the picture shows the dial at
                // rest and not halfway through an animation.
                window.preview().view().settle();
                shootWindow(window, QStringLiteral("settings-%1-%2").arg(caseName(tab), QString::fromLatin1(language)));
            }
        }
        QTest::mouseClick(window.preview().sceneToggle(), Qt::LeftButton);
        window.preview().scenery().settle();
        shootWindow(window, QStringLiteral("settings-evening-tr"));
    }

    // The buttons of the folder dialog that the Saving tab opens, read while it is up.
    QStringList folderDialogButtons(QWidget& parent, const QString& picture)
    {
        QStringList texts;
        // askForFolder() blocks in the dialog's own event loop, so the reading is scheduled
        // beforehand and runs inside that loop. The reference to texts holds because the call
        // returns only after the dialog has closed.
        QTimer::singleShot(300, [&texts, picture] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Removing the mnemonic mark turns "&Cancel" into "Cancel", so the test can compare
            // plain words.
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible()) texts << b->text().remove(u'&');
            // Gives the dialog time to paint before the screen is read.
            QTest::qWait(150);
            const QRect frame = dialog->frameGeometry();
            // Window 0 is the whole screen, cut to the dialog's frame. That includes the title bar
            // drawn by the window manager, which a grab of the widget itself would miss.
            QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .toImage()
                .save(QDir(shotFolder()).filePath(picture + QStringLiteral(".png")));
            // Closes the dialog as a user's cancel would, which lets askForFolder() return without
            // a folder.
            dialog->reject();
        });
        EXPECT_FALSE(askForFolder(&parent)) << "cancelled";
        return texts;
    }
};

TEST_F(SettingsPictures, EveryTabInBothLanguagesAndQtsDialogInTurkish)
{
    // The body runs twice. The outer run starts an X server and then this same test as a child;
    // the child takes this branch and returns before it could start a server itself.
    if (childrun::inChild()) {
        takeAll();
        change([](Prefs& p) { p.language = AppLanguage::turkish; });
        // The app's texts and Qt's own are switched separately, so the setting alone would not
        // turn the dialog's buttons Turkish.
        ASSERT_TRUE(useQtTranslations(true)) << "qt6-translations-l10n is not installed";
        QWidget parent;
        const QStringList turkish = folderDialogButtons(parent, QStringLiteral("settings-folder-dialog-tr"));
        EXPECT_TRUE(turkish.contains(QStringLiteral("İptal"))) << turkish.join(u',').toStdString();
        EXPECT_FALSE(turkish.contains(QStringLiteral("Cancel")));
        // Back to English: Qt speaks English again.
        useQtTranslations(false);
        const QStringList english = folderDialogButtons(parent, QStringLiteral("settings-folder-dialog-en"));
        EXPECT_TRUE(english.contains(QStringLiteral("Cancel"))) << english.join(u',').toStdString();
        return;
    }
    test::XServer server(true);
    ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
    QProcessEnvironment env = server.environment();
    // Qt picks its platform plugin when the application object is created, so a running process
    // can't change to xcb. This is why a child is needed.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Keeps the child from finding the desktop's Wayland session.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const auto child = childrun::runChild(env);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    // A GoogleTest run that matches no test also exits with 0, so the output must say that one
    // test passed.
    EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
    // The names are built as in takeAll(); a change to the pattern has to be made in both places.
    for (SettingsTab tab : allCases<SettingsTab>())
        for (const char* language : {"en", "tr"})
            EXPECT_TRUE(QFile::exists(
                QDir(shotFolder())
                    .filePath(QStringLiteral("settings-%1-%2.png").arg(caseName(tab), QString::fromLatin1(language)))));
}

} // namespace
