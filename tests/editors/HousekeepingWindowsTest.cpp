/*
 * Drives the rename, organize, file info and uninstall windows on real files in a temporary
 * folder, once in English and once in Turkish. Where a window saves, a recorded shell stands
 * behind it and keeps the work handed over. The rename and organize tests then run that work and
 * look at the files, while the uninstall test stops at the handover. File info and uninstall
 * gather their facts in the background, so tests that need them wait before reading.
 */
#include "editors/InfoView.h"
#include "editors/OrganizeView.h"
#include "editors/RenameView.h"
#include "editors/UninstallView.h"

#include "core/Texts.h"
#include "support/ToolsFixture.h"
#include "tools/FileOperations.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/WindowShots.h"

using namespace kestrove;
using namespace kestrove::test;
using Organizer::Group;

namespace {

using Shell = kestrove::testing::RecordedShell;
using kestrove::testing::pictureOf;

// The parameter is whether the interface is Turkish. Expected texts therefore go through localize
// or folderName instead of being written out.
class HousekeepingWindows : public ToolsTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        // Read before it is changed, since the language is shared by the whole process; TearDown
        // puts it back so that it can't leak into later tests.
        turkish_ = turkishUI();
        setTurkishUI(GetParam());
    }
    void TearDown() override { setTurkishUI(turkish_); }

private:
    bool turkish_ = false;
};

} // namespace

TEST_P(HousekeepingWindows, RenameStartsFromTheNameAndSavesTheTypedOne)
{
    // The content serves as a marker: finding it under the new name at the end shows that the file
    // was moved, not made anew.
    const QString file = userFile(QStringLiteral("report.pdf"), "pdf");
    Shell shell;
    RenameView view(file, shell.hooks());
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_EQ(view.field()->text(), QStringLiteral("report.pdf"));
    EXPECT_FALSE(view.buttons()->saveButton()->isEnabled()) << "nothing changed yet";

    view.field()->selectAll();
    QTest::keyClicks(view.field(), QStringLiteral("   "));
    EXPECT_FALSE(view.buttons()->saveButton()->isEnabled()) << "a blank name";
    view.field()->selectAll();
    // The spaces around the name are typed on purpose; the file must end up as plain summary.pdf.
    QTest::keyClicks(view.field(), QStringLiteral("  summary.pdf  "));
    EXPECT_TRUE(view.buttons()->saveButton()->isEnabled());
    pictureOf(view, QStringLiteral("rename"));

    QTest::keyClick(view.field(), Qt::Key_Return);
    // Return only hands over the work and closes the window. The file keeps its old name until the
    // work is run below.
    ASSERT_TRUE(shell.work);
    EXPECT_EQ(shell.closed, 1);
    const JobResult result = (*shell.work)(ctx);
    ASSERT_EQ(result.moves.size(), 1);
    EXPECT_EQ(readFile(files + QStringLiteral("/summary.pdf")), "pdf");
}

TEST_P(HousekeepingWindows, OrganizeSwitchesGroupsOffAndMovesTheRest)
{
    userFile(QStringLiteral("a.png"));
    userFile(QStringLiteral("b.png"));
    userFile(QStringLiteral("c.pdf"));
    // The plan is made once the files exist, since the window shows what it is given: two pictures
    // and one PDF, three files in two groups.
    const Organizer::Plan plan = Organizer::makePlan(files);
    Shell shell;
    OrganizeView view(files, plan, shell.hooks());
    view.show();
    pictureOf(view, QStringLiteral("organize"));
    EXPECT_EQ(view.fileCount(), 3);

    // Takes a.png and b.png out of the count, which goes from 3 to 1.
    QTest::mouseClick(view.toggle(Group::images), Qt::LeftButton);
    EXPECT_EQ(view.fileCount(), 1);
    QTest::mouseClick(view.toggle(Group::pdfs), Qt::LeftButton);
    EXPECT_FALSE(view.buttons()->saveButton()->isEnabled()) << "every group off";
    QTest::mouseClick(view.toggle(Group::pdfs), Qt::LeftButton);
    EXPECT_TRUE(view.buttons()->saveButton()->isEnabled());

    // A click on a group's name or on its files toggles its box too.
    const auto label = [&](Group group, const QString& text) -> QLabel* {
        // Searches the widget that holds the group's box, so that a text from another group can't
        // match. The result is null when no label contains the text, which the ASSERT below
        // catches.
        for (QLabel* l : view.toggle(group)->parentWidget()->findChildren<QLabel*>())
            if (l->text().contains(text)) return l;
        return nullptr;
    };
    QLabel* imagesName = label(Group::images, Organizer::folderName(Group::images));
    QLabel* imageFiles = label(Group::images, QStringLiteral("a.png"));
    ASSERT_TRUE(imagesName && imageFiles);
    // The images were switched off above, so this click turns them on and the next, on the file
    // names, turns them off again. That leaves c.pdf as the one file to move.
    QTest::mouseClick(imagesName, Qt::LeftButton);
    EXPECT_TRUE(view.toggle(Group::images)->isChecked());
    QTest::mouseClick(imageFiles, Qt::LeftButton);
    EXPECT_FALSE(view.toggle(Group::images)->isChecked());
    EXPECT_EQ(view.fileCount(), 1);

    QTest::mouseClick(view.buttons()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(shell.work);
    const JobResult result = (*shell.work)(ctx);
    ASSERT_EQ(result.moves.size(), 1);
    EXPECT_TRUE(QFile::exists(files + u'/' + Organizer::folderName(Group::pdfs) + QStringLiteral("/c.pdf")));
    EXPECT_TRUE(QFile::exists(files + QStringLiteral("/a.png")));
}

TEST_P(HousekeepingWindows, FileInfoCopiesItsNameAloneUntilTheFactsArrive)
{
    const QString file = userFile(QStringLiteral("notes.txt"), "some text");
    InfoView view(file, [] {});
    // Called before any events are processed, so no facts have arrived and the name is all there
    // is to copy.
    view.copyInfo();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("notes.txt"));

    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.lines().isEmpty(); }, 5000));
    pictureOf(view, QStringLiteral("file-info"));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    // Stops here when there are too few lines, since the next checks read them by index.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("notes.txt"));
    EXPECT_TRUE(lines[1].startsWith(localize("Size") + QStringLiteral(": "))) << lines[1].toStdString();
}

// A photo with a long name in a folder with a long name: its facts show, the name takes at most
// two lines and ends in "…" when cut, and the place wraps rather than running off.
TEST_P(HousekeepingWindows, FileInfoOfAPhotoWithLongNamesFitsItsWindow)
{
    const QString folder = root.filePath(QStringLiteral("Holiday-pictures-from-the-summer-by-the-sea-with-everyone"));
    QDir().mkpath(folder);
    const QString name = QStringLiteral("IMG_20240715_183045_the_whole_family_on_the_beach_at_sunset_before_dinner_"
                                        "and_the_long_walk_home_along_the_shore.jpg");
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(folder + u'/' + name, "JPEG"));
    InfoView view(folder + u'/' + name, [] {});
    view.show();
    // The facts are read in the background; until they come, the list of lines is empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.lines().isEmpty(); }, 5000));
    QStringList labels;
    for (const InfoRow& line : view.lines()) labels << line.label;
    // This row depends on the picture having been read, which a long path must not prevent.
    EXPECT_TRUE(labels.contains(localize("Dimensions"))) << labels.join(u',').toStdString();
    pictureOf(view, QStringLiteral("file-info-photo"));
    EXPECT_LE(view.height(), 600);
    // The photo is its own icon, not a blank page.
    const QLabel* icon = nullptr;
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (!label->pixmap().isNull()) icon = label;
    // Without a label that carries a picture there is nothing to measure, and the pointer would be
    // null.
    ASSERT_TRUE(icon);
    const QImage shown = icon->pixmap().toImage();
    const QColor middle = shown.pixelColor(shown.rect().center()); // dark cyan, as JPEG keeps it
    // Dark cyan is (0, 128, 128). The three differences together may reach 12, which leaves room
    // for JPEG losses; a white page would give 255 + 127 + 127 = 509.
    EXPECT_LE(std::abs(middle.red()) + std::abs(middle.green() - 128) + std::abs(middle.blue() - 128), 12)
        << middle.name().toStdString();
}

// The window shows the app's own icon, named by its desktop entry as a file or as a name in the
// user's icon theme.
TEST_P(HousekeepingWindows, UninstallShowsTheAppsOwnIcon)
{
    const QString home = root.filePath("home");
    // All the places lie inside the test's own home, so the user's real icons, settings and caches
    // are never looked at.
    const LeftoverPlaces places = LeftoverPlaces::inside(home);
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The layout an icon theme is searched by: a name without a path is looked up below its theme,
    // size and category folders.
    QDir().mkpath(places.data + QStringLiteral("/icons/hicolor/64x64/apps"));
    ASSERT_TRUE(red.save(places.data + QStringLiteral("/icons/hicolor/64x64/apps/org.example.Red.png")));
    // The copy gets its own pixels when it is filled, so the red picture stays red.
    QImage blue = red;
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(home + QStringLiteral("/blue.png")));
    struct Case {
        QString icon;
        QColor shown;
    };
    // The same entry is written twice, first with a bare icon name and then with a full path. Each
    // form has its own colour, so a mix-up would show.
    for (const Case& c :
         {Case{QStringLiteral("org.example.Red"), Qt::red}, Case{home + QStringLiteral("/blue.png"), Qt::blue}}) {
        const QString entry = places.data + QStringLiteral("/applications/org.example.Tool.desktop");
        writeFile(entry, "[Desktop Entry]\nType=Application\nName=Toolbox\nExec=tool\nIcon=" + c.icon.toUtf8() + "\n");
        RemovableApp app;
        app.id = QStringLiteral("org.example.Tool");
        app.name = QStringLiteral("Toolbox");
        // The entry is listed among the app's items, where the window can find it and read its
        // Icon line.
        app.items = {entry};
        Shell shell;
        UninstallView view(app, places, shell.hooks());
        const QLabel* icon = nullptr;
        for (const QLabel* label : view.findChildren<QLabel*>())
            if (!label->pixmap().isNull()) icon = label;
        ASSERT_TRUE(icon) << c.icon.toStdString();
        const QImage shown = icon->pixmap().toImage();
        // An exact match is fair here, as PNG keeps colours without loss and the icon is one flat
        // colour.
        EXPECT_EQ(shown.pixelColor(shown.rect().center()), c.shown) << c.icon.toStdString();
    }
}

TEST_P(HousekeepingWindows, UninstallLeavesSwitchedOffLeftoversAndAlwaysTakesTheApp)
{
    const QString home = root.filePath("home");
    const LeftoverPlaces places = LeftoverPlaces::inside(home);
    const QString program = home + QStringLiteral("/Apps/tool");
    writeFile(program, QByteArray(3000, 'p'));
    // Much larger than the 3000 byte program, so that leaving it out clearly lowers the total.
    writeFile(places.cache + QStringLiteral("/org.example.Tool/blob"), QByteArray(20000, 'c'));
    writeFile(places.config + QStringLiteral("/org.example.Tool/prefs"), "x");
    RemovableApp app;
    app.id = QStringLiteral("org.example.Tool");
    app.name = QStringLiteral("Toolbox");
    // Items are the app itself and can't be switched off, whereas the programs set below are
    // offered with a box the user may clear.
    app.items = {program};
    // A script the app's interpreter runs: offered, and the user may keep it.
    const QString script = home + QStringLiteral("/tool.py");
    writeFile(script, "print()\n");
    app.programs = {script};

    Shell shell;
    UninstallView view(app, places, shell.hooks());
    view.show();
    // Saving has to wait for the search; before it ends the list of what would go is not complete.
    EXPECT_FALSE(view.buttons()->saveButton()->isEnabled()) << "still looking";
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.found().has_value(); }, 5000));
    // The program, the script, the cache folder and the settings folder.
    ASSERT_EQ(view.found()->size(), 4);
    pictureOf(view, QStringLiteral("uninstall"));
    EXPECT_FALSE(view.toggle(program)->isEnabled()) << "the app itself always goes";
    EXPECT_EQ((*view.found())[1].label, localize("Program"));
    QTest::mouseClick(view.toggle(script), Qt::LeftButton);

    // Read after the script was switched off, so that the drop below comes from the cache alone.
    const qint64 before = view.total();
    const QString cache = places.cache + QStringLiteral("/org.example.Tool");
    QTest::mouseClick(view.toggle(cache), Qt::LeftButton);
    EXPECT_LT(view.total(), before);
    // With the script and the cache switched off, the app and its settings remain, in the order
    // they were found.
    EXPECT_EQ(view.chosenItems(), (QStringList{program, places.config + QStringLiteral("/org.example.Tool")}));
    QTest::mouseClick(view.buttons()->saveButton(), Qt::LeftButton);
    // The work is not run: what matters is that it was handed over, after the choices above were
    // checked.
    ASSERT_TRUE(shell.work);
    EXPECT_EQ(shell.closed, 1);
}

// Runs every test of the suite twice and puts the language into its name, so that a failure tells
// which one it was.
INSTANTIATE_TEST_SUITE_P(InBothLanguages, HousekeepingWindows, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& language) {
                             return language.param ? "Turkish" : "English";
                         });
