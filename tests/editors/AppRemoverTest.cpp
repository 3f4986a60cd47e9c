/*
 * Runs the app remover against real files in a throwaway home and checks which paths it takes,
 * which it merely offers and which it refuses. checkRemovableApp turns a path into a RemovableApp
 * with its id, name and items, or throws; leftoverCandidates and findLeftovers list what else lies
 * in the places; trashAll and reverseMoves carry a removal out and back. The tests share the
 * fixture's home and places, which must point at the same home before either is used. Building an
 * app image also needs mksquashfs and /bin/true on the machine.
 */
#include "editors/AppRemover.h"

#include "core/Texts.h"
#include "support/ToolsFixture.h"
#include "tools/FileOperations.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace kestrove;
using namespace kestrove::test;

namespace {

// A home folder of the test's own, with the user's XDG places inside it, set as the process's
// data home while the test runs so that the Trash is the fake home's too.
class AppRemoverTest : public ::testing::Test {
protected:
    // The order counts: places is derived from home, and XDG_DATA_HOME from places.data. The
    // interface language is process-wide as well, so Turkish is switched off to match the English
    // texts the tests expect.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        home = root.filePath("home");
        places = LeftoverPlaces::inside(home);
        for (const QString& folder : {places.config, places.data, places.cache, places.state}) QDir().mkpath(folder);
        savedData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(places.data));
        turkish_ = turkishUI();
        setTurkishUI(false);
    }
    void TearDown() override
    {
        setTurkishUI(turkish_);
        // A null array means the variable was not set before. That differs from set but empty, so
        // the variable is removed and not written back as an empty value.
        if (savedData_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedData_);
    }

    // Gives the message a refused path would show. An accepted path returns a marker that matches
    // none of the expected messages, so a check that fails to throw shows up as a plain mismatch.
    // Paths in own count as the running program itself.
    QString refusal(const QString& path, const QStringList& own = {})
    {
        try {
            checkRemovableApp(path, places, own);
        } catch (const std::exception& error) {
            return errorText(error);
        }
        return QStringLiteral("<accepted>");
    }

    // An app image as the desktop ships them: an ELF program with a file system appended that
    // holds the app's desktop entry.
    QString makeAppImage(const QString& path, const QString& entryName, const QByteArray& entry)
    {
        // The tree is named after the file's base name, so Box.AppImage is packed from tree-Box
        // below root. Two images with one base name in the same test would share that folder, and
        // the second would also pack whatever the first left there.
        const QString tree = root.filePath("tree-" + QFileInfo(path).completeBaseName());
        QDir().mkpath(tree);
        writeFile(tree + u'/' + entryName, entry);
        const QString image = tree + QStringLiteral(".img");
        // -noappend makes mksquashfs replace an image already at that path; by default it would
        // add the tree to it.
        const int made = QProcess::execute(QStringLiteral("mksquashfs"),
                                           {tree, image, QStringLiteral("-quiet"), QStringLiteral("-noappend")});
        EXPECT_EQ(made, 0) << "mksquashfs is installed by scripts/setup";
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy makes no folders and overwrites nothing, so the folder comes first and the
        // path must still be free.
        QFile::copy(QStringLiteral("/bin/true"), path);
        QFile out(path);
        // Append mode keeps the program's bytes in front: the file still begins as an ELF program,
        // and the file system starts right where the program ends.
        EXPECT_TRUE(out.open(QIODevice::Append));
        out.write(readFile(image));
        out.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Owns everything on disk. The homes, the image trees and the files outside the home lie below
    // it and go when it is destroyed.
    QTemporaryDir root;
    QString home;
    LeftoverPlaces places;

private:
    QByteArray savedData_;
    bool turkish_ = false;
};

// Keeps the order of the list, since the comparison covers the order as well as the paths.
QStringList urls(const QList<Leftover>& items)
{
    QStringList list;
    for (const Leftover& item : items) list << item.url;
    return list;
}

} // namespace

TEST_F(AppRemoverTest, IdentifiesAnAppImageByItsEmbeddedEntry)
{
    const QString path =
        makeAppImage(home + QStringLiteral("/Apps/Box.AppImage"), QStringLiteral("org.example.Box.desktop"),
                     "[Desktop Entry]\nName=Tool Box\nName[tr]=Alet Kutusu\nExec=AppRun\n");
    const RemovableApp app = checkRemovableApp(path, places, {});
    EXPECT_EQ(app.kind, RemovableApp::Kind::appImage);
    // The id is the embedded entry's file name without .desktop; the image's own name, Box, plays
    // no part in it.
    EXPECT_EQ(app.id, QStringLiteral("org.example.Box"));
    // Name[tr] is passed over because SetUp turned the Turkish interface off.
    EXPECT_EQ(app.name, QStringLiteral("Tool Box"));
    EXPECT_EQ(app.items, QStringList{path});
    EXPECT_FALSE(isAppRunning(app));

    // The same image was accepted above with an empty own list, so the list alone brings this
    // refusal.
    EXPECT_EQ(refusal(path, {path}), QStringLiteral("Kestrove can't remove itself"));
    // A plain program with nothing inside can't say what app it is.
    const QString bare = home + QStringLiteral("/Apps/bare");
    // makeAppImage has already made the Apps folder, which this copy relies on.
    QFile::copy(QStringLiteral("/bin/true"), bare);
    EXPECT_EQ(refusal(bare), QStringLiteral("This app can't be identified"));
}

TEST_F(AppRemoverTest, ADesktopEntryTakesItsProgramInTheHomeAlong)
{
    const QString program = home + QStringLiteral("/.local/bin/tool");
    writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString entry = places.data + QStringLiteral("/applications/org.example.Tool.desktop");
    // The program is quoted and followed by a field code, so comparing the raw Exec text with the
    // path would miss it.
    writeFile(entry, "[Desktop Entry]\nName=Toolbox\nExec=\"" + QFile::encodeName(program) + "\" %U\n");

    const RemovableApp app = checkRemovableApp(entry, places, {});
    EXPECT_EQ(app.kind, RemovableApp::Kind::desktopEntry);
    EXPECT_EQ(app.id, QStringLiteral("org.example.Tool"));
    EXPECT_EQ(app.name, QStringLiteral("Toolbox"));
    EXPECT_EQ(app.items, (QStringList{entry, program}));

    // Exec is split as the desktop entry rules quote it; field codes drop out.
    const DesktopEntry quoted =
        parseDesktopEntry("[Desktop Entry]\nExec=\"/a b/c\\\\\"d\" \"--x\\s1\" %U 100%%\n", false);
    // Unquoting takes two passes. The file holds c\\"d; the string pass turns the two backslashes
    // into one, then the quoting pass reads \" as a plain quote, leaving c"d. The quoting pass
    // alone would end the quoted part too early.
    EXPECT_EQ(quoted.program, QStringLiteral("/a b/c\"d"));
    // \s is the escape for a space and stays inside its quoted argument, so --x\s1 is one argument
    // and not two. %U vanishes, and %% becomes a single percent sign.
    EXPECT_EQ(quoted.arguments, (QStringList{QStringLiteral("--x 1"), QStringLiteral("100%")}));
}

TEST_F(AppRemoverTest, SystemAppsAndHostileIdsAreRefused)
{
    // An entry outside the home, and one reached through a link from the home.
    const QString outside = root.filePath("usr/share/applications/org.example.Sys.desktop");
    writeFile(outside, "[Desktop Entry]\nName=Sys\nExec=/usr/bin/true\n");
    EXPECT_EQ(refusal(outside), QStringLiteral("Apps that come with the system stay"));
    const QString linked = places.data + QStringLiteral("/applications/org.example.Sys.desktop");
    // The link needs its folder in place first, as QFile::link makes none.
    QDir().mkpath(QFileInfo(linked).absolutePath());
    QFile::link(outside, linked);
    // The link's own path is inside the home, so this refusal comes from following it to its
    // target.
    EXPECT_EQ(refusal(linked), QStringLiteral("Apps that come with the system stay"));

    const QString odd = places.data + QStringLiteral("/applications/bad id!.desktop");
    writeFile(odd, "[Desktop Entry]\nName=Odd\n");
    // The file name would give the id "bad id!", which can't serve as one. The entry lies in the
    // home, so its place is no reason to refuse it.
    EXPECT_EQ(refusal(odd), QStringLiteral("This app can't be identified"));

    // An id becomes a path component below the places, so what could climb, split or hide is
    // turned down: separators, doubled dots, a leading dot, and the empty id, which would name the
    // place itself.
    for (const char* id : {"../../Documents", "..", "a..b", ".hidden", "a/b", ""})
        EXPECT_FALSE(isValidAppId(QString::fromUtf8(id))) << id;
    EXPECT_TRUE(isValidAppId(QStringLiteral("org.example.Tool-2_x")));
    writeFile(home + QStringLiteral("/Documents/thesis.odt"), "precious");
    // From .local/share this id climbs to the home's Documents folder, which the line above makes
    // real. leftoverCandidates has to turn it down by itself, since nothing here has passed
    // through checkRemovableApp.
    EXPECT_TRUE(leftoverCandidates(QStringLiteral("../../Documents"), QStringLiteral("x"), places).isEmpty());
}

TEST_F(AppRemoverTest, FindsLeftoversInsideTheirPlacesOnly)
{
    const QString id = QStringLiteral("org.example.Tool");
    writeFile(places.config + u'/' + id + QStringLiteral("/settings.ini"), "a=1");
    // Named after the app and not the id, so it is found by the app's name alone.
    writeFile(places.cache + QStringLiteral("/Toolbox/blob"), QByteArray(10000, 'x'));
    writeFile(places.config + QStringLiteral("/autostart/") + id + QStringLiteral(".desktop"), "[Desktop Entry]\n");
    // .var/app is where Flatpak keeps app data, below the home but outside the four XDG places.
    writeFile(home + QStringLiteral("/.var/app/") + id + QStringLiteral("/data"), "d");
    // A link that leads out of its place is not the app's to take.
    const QString elsewhere = root.filePath("outside/important");
    writeFile(elsewhere + QStringLiteral("/file"), "keep");
    QFile::link(elsewhere, places.data + u'/' + id);
    // Folders the desktop itself keeps are never an app's leftovers, whatever the app is named.
    QDir().mkpath(places.data + QStringLiteral("/applications"));

    const QList<Leftover> found = leftoverCandidates(id, QStringLiteral("Toolbox"), places);
    // The places named by the id first, then those named by the app's name.
    EXPECT_EQ(urls(found), (QStringList{home + QStringLiteral("/.var/app/") + id, places.config + u'/' + id,
                                        places.config + QStringLiteral("/autostart/") + id + QStringLiteral(".desktop"),
                                        places.cache + QStringLiteral("/Toolbox")}));
    // The indexes follow the order checked just above: 1 is the folder in config, 2 the autostart
    // entry, 3 the cache.
    EXPECT_EQ(found[1].label, QStringLiteral("Settings"));
    EXPECT_EQ(found[2].label, QStringLiteral("Login item"));
    EXPECT_EQ(found[3].label, QStringLiteral("Caches"));
    EXPECT_GT(found[3].size, 0);

    // places.data/applications exists and matches the name, yet it holds the entries of other apps
    // too.
    EXPECT_TRUE(leftoverCandidates(QStringLiteral("x.y"), QStringLiteral("applications"), places).isEmpty());
    // Short and common names give only the rows named by the id.
    writeFile(places.cache + QStringLiteral("/Notes/x"), "x");
    writeFile(places.cache + QStringLiteral("/notes/x"), "x");
    // Both spellings are on disk, so the name asked for decides. "Notes" gets nothing, not even
    // the folder spelt exactly like it, while "notes" below gets one row.
    EXPECT_TRUE(leftoverCandidates(QStringLiteral("a.b"), QStringLiteral("Notes"), places).isEmpty());
    EXPECT_EQ(leftoverCandidates(QStringLiteral("a.b"), QStringLiteral("notes"), places).size(), 1);

    // XDG variables may nest one place in another: an app named after the inner one never
    // takes that whole place.
    LeftoverPlaces nested = places;
    // With this nesting places.data/Settings is the whole config place. An app called Settings
    // matches it by name, and taking it would take the prefs of org.other.App along.
    nested.config = places.data + QStringLiteral("/Settings");
    writeFile(nested.config + QStringLiteral("/org.other.App/prefs"), "x");
    EXPECT_TRUE(leftoverCandidates(QStringLiteral("a.b"), QStringLiteral("Settings"), nested).isEmpty());
}

TEST_F(AppRemoverTest, TrashAllThenUndoPutsEverythingBack)
{
    const QString program = home + QStringLiteral("/Apps/tool");
    writeFile(program, "binary");
    const QString cache = places.cache + QStringLiteral("/Toolbox");
    writeFile(cache + QStringLiteral("/blob"), QByteArray(5000, 'c'));
    // Nothing is made at this path, so it is the one item that must fail, without stopping the
    // cache folder after it.
    const QString missing = home + QStringLiteral("/gone");

    const JobResult result = trashAll({program, missing, cache});
    ASSERT_EQ(result.moves.size(), 2);
    EXPECT_EQ(result.failures.size(), 1);
    // The blob alone is 5000 bytes; the lower bound leaves room for the program and for how the
    // folder itself is counted.
    EXPECT_GE(result.before, 5000);
    EXPECT_FALSE(QFile::exists(program));
    // The target is below places.data because SetUp pointed XDG_DATA_HOME there. Without that, the
    // test would fill the Trash of whoever runs it.
    EXPECT_TRUE(result.moves[0].to.startsWith(places.data + QStringLiteral("/Trash/files/")));

    EXPECT_EQ(reverseMoves(result.moves), 0);
    EXPECT_EQ(readFile(program), "binary");
    EXPECT_TRUE(QFileInfo(cache).isDir());
    EXPECT_TRUE(QDir(places.data + QStringLiteral("/Trash/info")).isEmpty()) << "no records left for the file manager";
}

// What dropping a desktop entry proposes for the program its Exec line names. Only a program
// that is the app's alone goes with the entry for certain; one that may serve more than this
// app is offered, switchable; folders, system programs and what others use are never offered.
TEST_F(AppRemoverTest, AnEntrysProgramIsTheAppOnlyWhenItIsTheAppsAlone)
{
    const auto program = [](const QString& path, const QByteArray& text) {
        writeFile(path, text);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString entryPath = QStringLiteral(".local/share/applications/org.example.Tool.desktop");
    struct Case {
        const char* name;
        QByteArray exec; // "~" stands for the home folder
        // May be empty when the loop already makes the folder a case needs. It runs after the
        // places exist and before the entry is written.
        std::function<void(const QString& home)> make;
        // Each text reads label|path from the home|state, for example "The
        // app|.local/bin/tool|locked". An empty list means the entry goes alone.
        QStringList proposed; // after the entry itself, "The app" and locked
    };
    const std::vector<Case> cases{
        {"the config folder", "~/.config", {}, {}},
        {"the documents folder",
         "\"~/Documents\" %F",
         [](const QString& h) { writeFile(h + "/Documents/thesis.odt", "precious"); },
         {}},
        {"the data folder", "~/.local/share", {}, {}},
        {"the home folder", "~", {}, {}},
        {"a file that is not a program", "~/notes.txt", [](const QString& h) { writeFile(h + "/notes.txt", "x"); }, {}},
        {"a link to a system program",
         "~/.local/bin/true",
         [](const QString& h) {
             QDir().mkpath(h + "/.local/bin");
             QFile::link(QStringLiteral("/bin/true"), h + "/.local/bin/true");
         },
         {}},
        {"its own program",
         "\"~/.local/bin/tool\" %U",
         [program](const QString& h) { program(h + "/.local/bin/tool", "#!/bin/sh\n"); },
         {"The app|.local/bin/tool|locked"}},
        {"its own app image",
         "~/Apps/Tool.AppImage",
         [this](const QString& h) {
             // The embedded entry carries the same id as the dropped one, which ties this image to
             // the app. The next case differs in that id, and its image is not proposed.
             makeAppImage(h + "/Apps/Tool.AppImage", QStringLiteral("org.example.Tool.desktop"),
                          "[Desktop Entry]\nName=Tool\n");
         },
         {"The app|Apps/Tool.AppImage|locked"}},
        {"another app's app image",
         "~/Apps/Other.AppImage",
         [this](const QString& h) {
             makeAppImage(h + "/Apps/Other.AppImage", QStringLiteral("org.other.Other.desktop"),
                          "[Desktop Entry]\nName=Other\n");
         },
         {}},
        {"an interpreter in the home running a script",
         "~/miniconda3/bin/python3 -u ~/tool.py %f",
         [program](const QString& h) {
             // The literal is split because E is a hex digit: written together, \x7fE would be
             // read as one escape too large for a char. These four bytes open an ELF file, so the
             // interpreter looks like a native program.
             program(h + "/miniconda3/bin/python3", "\x7f"
                                                    "ELF");
             writeFile(h + "/tool.py", "print('hi')\n");
         },
         {"Program|tool.py|switchable"}},
        {"a program other programs run",
         "~/env/bin/runner",
         [program](const QString& h) {
             program(h + "/env/bin/runner", "\x7f"
                                            "ELF");
             // The helper's #! line names the runner, so taking the runner away would break the
             // helper as well.
             program(h + "/env/bin/helper", "#!" + QFile::encodeName(h) + "/env/bin/runner\n");
         },
         {}},
        {"a program another entry starts",
         "~/.local/bin/shared",
         [program](const QString& h) {
             program(h + "/.local/bin/shared", "#!/bin/sh\n");
             // The extra --other argument must not hide that both entries start the same file.
             writeFile(h + "/.local/share/applications/org.example.Other.desktop",
                       "[Desktop Entry]\nName=Other\nExec=" + QFile::encodeName(h) + "/.local/bin/shared --other\n");
         },
         {}},
    };

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A new home for each case, home0, home1 and so on, keeps one case's files from counting
        // as users of a program in the next. Both members change together so that the paths built
        // from home lie in the places searched.
        home = root.filePath(QStringLiteral("home%1").arg(i));
        places = LeftoverPlaces::inside(home);
        for (const QString& folder : {places.config, places.data, places.cache, places.state}) QDir().mkpath(folder);
        if (c.make) c.make(home);
        QByteArray exec = c.exec;
        // Replaces each ~, so the interpreter case gets both its program and its script path
        // filled in.
        exec.replace("~", QFile::encodeName(home));
        const QString entry = home + u'/' + entryPath;
        writeFile(entry, "[Desktop Entry]\nName=Toolbox\nExec=" + exec + "\n");

        const RemovableApp app = checkRemovableApp(entry, places, {});
        const QList<Leftover> found = findLeftovers(app, places);
        QStringList proposed;
        for (const Leftover& item : found) {
            if (item.url == entry) continue;
            // What is in app.items goes with the entry for certain, hence locked; the rest of the
            // list is the user's choice.
            proposed << item.label + u'|' + QDir(home).relativeFilePath(item.url) + u'|' +
                            (app.items.contains(item.url) ? QStringLiteral("locked") : QStringLiteral("switchable"));
        }
        // Stops here, before first() would read an empty list.
        ASSERT_FALSE(found.isEmpty());
        EXPECT_EQ(found.first().url, entry);
        EXPECT_TRUE(app.items.contains(entry));
        // Joined into one std::string so that a failure prints both lists in readable form.
        EXPECT_EQ(proposed.join(QStringLiteral("; ")).toStdString(),
                  c.proposed.join(QStringLiteral("; ")).toStdString());
    }
}
