// The Debian package as a user gets it: scripts/package makes it from this build, its files lie where the desktop looks for them, it depends on what the
// program needs to run, it installs into a scratch root (never into the machine), the
// installed program shows its settings window on a private X server, and removing the package
// leaves nothing behind. A program installed under /usr never replaces itself.

#include "settings/Updater.h"

#include "support/AppHome.h"
#include "support/HttpsServer.h"
#include "support/TestServers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace kestrove;
using kestrove::test::HttpsServer;
using kestrove::testing::PrivateBus;
using kestrove::testing::XServer;

namespace {

struct Ran {
    int code = -1;
    QString out;
    QString err;
};

Ran run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int limitMs = 60000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Ran ran;
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished();
        ran.err = program + QStringLiteral(" did not finish in time");
        return ran;
    }
    ran.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = QString::fromUtf8(p.readAllStandardOutput());
    ran.err += QString::fromUtf8(p.readAllStandardError());
    return ran;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The package names of a Depends or Recommends field, without versions; each alternative
// counts.
QSet<QString> packageNames(const QString& field)
{
    QSet<QString> names;
    for (const QString& part : field.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts)) {
        const QString name = part.section(u'(', 0, 0).trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

// The regular files and links under `folder`, relative to it.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    return files;
}

class Package : public ::testing::Test {
protected:
    // The package of this build's version, made once for all the tests here by the script a
    // maker runs (the test Package.MadeByItsScript, which also fails on lintian's errors),
    // unpacked for each test program.
    static void SetUpTestSuite()
    {
        const QStringList debs = QDir(folder()).entryList({QStringLiteral("kestrove_" KESTROVE_VERSION "_*.deb")});
        if (debs.size() == 1) deb_ = new QString(QDir(folder()).filePath(debs[0]));
        unpacked_ = new QTemporaryDir;
        if (deb_) run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), *deb_, unpacked_->path()});
    }
    static void TearDownTestSuite()
    {
        delete deb_;
        delete unpacked_;
        deb_ = nullptr;
        unpacked_ = nullptr;
    }

    void SetUp() override
    {
        // The script checks the package with lintian only where it is installed.
        for (const char* tool : {"dpkg", "dpkg-deb", "readelf", "lintian"}) REQUIRE_PROGRAM(tool);
        ASSERT_NE(deb_, nullptr) << "no package of version " KESTROVE_VERSION " in " << folder().toStdString()
                                 << " (ctest -L package makes it)";
    }

    static QString field(const char* name)
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), *deb_, QString::fromLatin1(name)}).out.trimmed();
    }
    static QString installed(const QString& path) { return unpacked_->filePath(path); }
    static const QString& deb() { return *deb_; }
    static QString folder() { return QStringLiteral(KESTROVE_BINARY_DIR "/package-test"); }

private:
    static inline QTemporaryDir* unpacked_ = nullptr;
    static inline QString* deb_ = nullptr;
};

} // namespace

TEST_F(Package, ItsFilesLieWhereTheDesktopLooksAndItsEntriesValidate)
{
    REQUIRE_PROGRAM("desktop-file-validate");
    REQUIRE_PROGRAM("appstreamcli");
    for (const QString& file : filesUnder(installed(QString())))
        EXPECT_TRUE(file.startsWith(QStringLiteral("usr/"))) << file.toStdString() << " lies outside /usr";
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("usr/bin/kestrove"))).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("usr/share/doc/kestrove/copyright"))));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("usr/share/doc/kestrove/changelog.gz"))));

    // The menu entry starts the installed program and names an icon the package brings, at
    // the theme's usual sizes, each picture as large as its folder says.
    const QString entry = installed(QStringLiteral("usr/share/applications/kestrove.desktop"));
    const QString entryText = readText(entry);
    const QString exec = QRegularExpression(QStringLiteral("(?m)^Exec=(\\S+)")).match(entryText).captured(1);
    const QString icon = QRegularExpression(QStringLiteral("(?m)^Icon=(\\S+)")).match(entryText).captured(1);
    ASSERT_FALSE(icon.isEmpty()) << "the menu entry names no icon";
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("usr/bin/") + exec)).isExecutable()) << exec.toStdString();
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QImage picture(
            installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(side).arg(icon)));
        EXPECT_EQ(picture.size(), QSize(side, side)) << side;
    }
    // The hidden entry of the dial's window on GNOME gives it the same name and icon.
    const QString dialEntry = installed(QStringLiteral("usr/share/applications/org.kestrove.Kestrove.Dial.desktop"));
    EXPECT_TRUE(readText(dialEntry).contains(QStringLiteral("\nIcon=") + icon + u'\n'));
    for (const QString& file : {entry, dialEntry}) {
        const Ran desktop = run(QStringLiteral("desktop-file-validate"), {file});
        EXPECT_EQ(desktop.code, 0) << desktop.out.toStdString() << desktop.err.toStdString();
        EXPECT_TRUE(desktop.out.trimmed().isEmpty()) << desktop.out.toStdString();
    }

    // GNOME Shell's extension for every user, in the form Debian 12's shell loads, in the
    // folder its uuid names.
    const QString extension = installed(QStringLiteral("usr/share/gnome-shell/extensions/dial@kestrove.org"));
    const QJsonObject metadata = QJsonDocument::fromJson(readText(extension + "/metadata.json").toUtf8()).object();
    EXPECT_EQ(metadata.value(QStringLiteral("uuid")).toString(), QStringLiteral("dial@kestrove.org"));
    EXPECT_TRUE(metadata.value(QStringLiteral("shell-version")).toArray().contains(QStringLiteral("43")));
    EXPECT_TRUE(readText(extension + "/extension.js").contains(QStringLiteral("function init()")));

    // The store metadata: its file is named for its id, it launches the menu entry, validates,
    // and its newest release is the package's version.
    const QStringList metainfos =
        QDir(installed(QStringLiteral("usr/share/metainfo"))).entryList({QStringLiteral("*.metainfo.xml")});
    ASSERT_EQ(metainfos.size(), 1);
    const QString metainfo = installed(QStringLiteral("usr/share/metainfo/") + metainfos[0]);
    const QString store = readText(metainfo);
    EXPECT_EQ(QRegularExpression(QStringLiteral("<id>([^<]+)</id>")).match(store).captured(1) +
                  QStringLiteral(".metainfo.xml"),
              metainfos[0]);
    EXPECT_EQ(QRegularExpression(QStringLiteral("<launchable type=\"desktop-id\">([^<]+)</launchable>"))
                  .match(store)
                  .captured(1),
              QStringLiteral("kestrove.desktop"));
    EXPECT_EQ(QRegularExpression(QStringLiteral("<release version=\"([^\"]+)\"")).match(store).captured(1),
              field("Version"));
    const Ran appstream =
        run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(appstream.code, 0) << appstream.out.toStdString() << appstream.err.toStdString();
}

TEST_F(Package, WithAWebSiteTheStoreMetadataNamesTheScreenshotsPublishedBesideThePackage)
{
    REQUIRE_PROGRAM("appstreamcli");
    QTemporaryDir work;
    const QString metainfo = work.filePath(QStringLiteral("app.metainfo.xml"));
    const Ran written = run(QStringLiteral("cmake"),
                            {QStringLiteral("-DIN=" KESTROVE_SOURCE_DIR "/resources/kestrove.metainfo.xml.in"),
                             QStringLiteral("-DOUT=") + metainfo, QStringLiteral("-DAPP_ID=org.example.Kestrove"),
                             QStringLiteral("-DWEB=https://example.org/kestrove/"), QStringLiteral("-P"),
                             QStringLiteral(KESTROVE_SOURCE_DIR "/cmake/Metainfo.cmake")});
    ASSERT_EQ(written.code, 0) << written.err.toStdString();
    const QString store = readText(metainfo);
    EXPECT_TRUE(store.contains(QStringLiteral("<url type=\"homepage\">https://example.org/kestrove/</url>")));
    QStringList named;
    for (const auto& match :
         QRegularExpression(QStringLiteral("<image>https://example\\.org/kestrove/screenshots/([^<]+)</image>"))
             .globalMatch(store))
        named << match.captured(1);
    ASSERT_FALSE(named.isEmpty()) << store.toStdString();
    for (const QString& name : named)
        EXPECT_FALSE(QImage(folder() + QStringLiteral("/screenshots/") + name).isNull())
            << name.toStdString() << " isn't among the pictures to publish";
    const Ran appstream =
        run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(appstream.code, 0) << appstream.out.toStdString() << appstream.err.toStdString();

    // A build without a site (the default) names neither, and its metadata still validates.
    EXPECT_FALSE(
        readText(
            installed(
                QStringLiteral("usr/share/metainfo/") +
                QDir(installed(QStringLiteral("usr/share/metainfo"))).entryList({QStringLiteral("*.xml")}).value(0)))
            .contains(QStringLiteral("<screenshot")));
}

TEST_F(Package, DependsOnWhatTheProgramLinksAndRunsWithAndNothingToBuildWith)
{
    const QSet<QString> depends = packageNames(field("Depends"));
    const QSet<QString> recommends = packageNames(field("Recommends"));
    const QString program = installed(QStringLiteral("usr/bin/kestrove"));

    // Each library the program links, as the loader finds it on this machine, comes from a
    // package the package depends on.
    QMap<QString, QString> found;
    for (const QString& line : run(QStringLiteral("ldd"), {program}).out.split(u'\n')) {
        // "libz.so.1 => /lib/…/libz.so.1 (0x…)", and the loader itself as "/lib64/ld-….so.2 (0x…)".
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\s*(\\S+) => (/\\S+)")).match(line);
        if (m.hasMatch()) found.insert(m.captured(1), m.captured(2));
        const QRegularExpressionMatch loader = QRegularExpression(QStringLiteral("^\\s*(/\\S+) \\(")).match(line);
        if (loader.hasMatch()) found.insert(QFileInfo(loader.captured(1)).fileName(), loader.captured(1));
    }
    // A package counts by its name and by the names it provides (libphonenumber8 is depended on
    // as libphonenumber8-protobuf32, the protobuf it was built with).
    const auto namesOf = [](const QString& package) {
        QSet<QString> names = packageNames(
            run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Provides}"), package}).out);
        names << package;
        return names;
    };
    QStringList libraries;
    const QString dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-d"), program}).out;
    for (const auto& m : QRegularExpression(QStringLiteral("\\(NEEDED\\).*\\[([^\\]]+)\\]")).globalMatch(dynamic))
        libraries << m.captured(1);
    // On a merged /usr a package may have registered a path with or without /usr: both are
    // asked, all at once ("libz1:amd64: /lib/…/libz.so.1" for each path some package holds).
    QStringList paths;
    for (const QString& library : libraries) {
        const QString path = found.value(library);
        paths << path << (path.startsWith(QStringLiteral("/usr/")) ? path.mid(4) : QStringLiteral("/usr") + path);
    }
    QMap<QString, QString> holder;
    for (const QString& line :
         run(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + paths).out.split(u'\n')) {
        const qsizetype colon = line.indexOf(QStringLiteral(": /"));
        if (colon < 0) continue;
        const QString path = line.mid(colon + 2);
        holder.insert(path, line.left(colon).section(u':', 0, 0));
        holder.insert(path.startsWith(QStringLiteral("/usr/")) ? path.mid(4) : QStringLiteral("/usr") + path,
                      line.left(colon).section(u':', 0, 0));
    }
    QSet<QString> owners;
    for (const QString& library : libraries) {
        ASSERT_TRUE(found.contains(library)) << library.toStdString() << " isn't found by the loader";
        const QString name = holder.value(found.value(library));
        ASSERT_FALSE(name.isEmpty()) << "no package holds " << found.value(library).toStdString();
        const QSet<QString> names = namesOf(name);
        owners += names;
        EXPECT_TRUE(depends.intersects(names))
            << library.toStdString() << " comes from " << name.toStdString() << ", which the package doesn't depend on";
    }
    EXPECT_GT(libraries.size(), 10);

    // The rest are packages scripts/setup installs for running: each is named there, is on
    // this machine, and none is a package to build with.
    const QString setup = readText(QStringLiteral(KESTROVE_SOURCE_DIR "/scripts/setup"));
    for (const QString& name : depends + recommends) {
        EXPECT_FALSE(name.endsWith(QStringLiteral("-dev"))) << name.toStdString();
        const Ran status =
            run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), name});
        EXPECT_TRUE(status.out == QStringLiteral("install ok installed") || owners.contains(name))
            << name.toStdString() << " isn't installed here";
        if (!owners.contains(name)) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\\s)") + QRegularExpression::escape(name) +
                                           QStringLiteral("(\\s|$)"))
                            .match(setup)
                            .hasMatch())
                << name.toStdString() << " isn't installed by scripts/setup";
        }
    }
    // What the program loads while running without linking it.
    for (const char* runtime : {"qt6-qpa-plugins", "gstreamer1.0-plugins-good", "tesseract-ocr-eng", "ffmpeg"})
        EXPECT_TRUE(depends.contains(QString::fromLatin1(runtime))) << runtime;
}

TEST_F(Package, InstallsIntoAScratchRootShowsItsSettingsWindowAndRemovesCleanly)
{
    REQUIRE_PROGRAM("xdotool");
    QTemporaryDir scratch;
    const QString root = scratch.filePath(QStringLiteral("root"));
    for (const char* folder : {"var/lib/dpkg/updates", "var/lib/dpkg/info"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(folder)));
    QFile status(root + QStringLiteral("/var/lib/dpkg/status"));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    status.close();
    // The scratch root holds none of the libraries: they are the machine's.
    const Ran install = run(QStringLiteral("dpkg"), {QStringLiteral("--root=") + root,
                                                     QStringLiteral("--force-depends"), QStringLiteral("-i"), deb()});
    ASSERT_EQ(install.code, 0) << install.err.toStdString();
    EXPECT_TRUE(run(QStringLiteral("dpkg"),
                    {QStringLiteral("--root=") + root, QStringLiteral("-s"), QStringLiteral("kestrove")})
                    .out.contains(QStringLiteral("Status: install ok installed")));

    XServer server;
    REQUIRE_RUNNING(server);
    PrivateBus bus;
    REQUIRE_RUNNING(bus);
    QTemporaryDir home;
    QProcessEnvironment env = kestrove::testing::appEnvironment(home, server.display());
    env.insert(QStringLiteral("XDG_DATA_DIRS"), root + QStringLiteral("/usr/share:/usr/share"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    server.startWindowManager(env);
    REQUIRE_RUNNING(server);

    const QString program = root + QStringLiteral("/usr/bin/kestrove");
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(runtime + QStringLiteral("/kestrove.socket")) || app.state() != QProcess::Running; },
        30000));
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();

    // Started again, as from the menu entry, it opens its settings window.
    const Ran again = run(program, {}, env, 30000);
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    QString window;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            window = run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^Kestrove Settings$")},
                         env, 10000)
                         .out.section(u'\n', 0, 0);
            return !window.isEmpty();
        },
        30000))
        << "no settings window showed";
    QTest::qWait(500);

    // A picture of the screen: the window is drawn, not a blank frame.
    const xcb_get_geometry_reply_t* screen =
        xcb_get_geometry_reply(server.connection(), xcb_get_geometry(server.connection(), server.root()), nullptr);
    ASSERT_NE(screen, nullptr);
    const int width = screen->width, height = screen->height;
    std::free(const_cast<xcb_get_geometry_reply_t*>(screen));
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(server.connection(),
                            xcb_get_image(server.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, server.root(), 0, 0,
                                          uint16_t(width), uint16_t(height), ~0u),
                            nullptr);
    ASSERT_NE(image, nullptr);
    const QImage shot = QImage(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32).copy();
    std::free(image);
    QDir().mkpath(QStringLiteral(KESTROVE_BINARY_DIR "/screenshots"));
    shot.save(QStringLiteral(KESTROVE_BINARY_DIR "/screenshots/installed-package-settings.png"));
    QSet<QRgb> colours;
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4) colours << shot.pixel(x, y);
    EXPECT_GT(colours.size(), 50) << "the screen shows hardly anything";

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    // Removed (and purged), the package leaves no file of its own behind.
    const Ran removal = run(QStringLiteral("dpkg"),
                            {QStringLiteral("--root=") + root, QStringLiteral("--purge"), QStringLiteral("kestrove")});
    EXPECT_EQ(removal.code, 0) << removal.err.toStdString();
    EXPECT_EQ(filesUnder(root + QStringLiteral("/usr")), QStringList());
    EXPECT_FALSE(run(QStringLiteral("dpkg"),
                     {QStringLiteral("--root=") + root, QStringLiteral("-s"), QStringLiteral("kestrove")})
                     .out.contains(QStringLiteral("install ok installed")));
}

// Run from where the package puts it, the program is a folder install under /usr (which a
// test run as root could even write): an update opens the download page and nothing is
// downloaded or replaced.
TEST_F(Package, TheInstalledProgramOpensTheDownloadPageInsteadOfReplacingItself)
{
    const QString listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb()}).out;
    const QString path =
        QRegularExpression(QStringLiteral("\\s\\.(/\\S*/bin/kestrove)$"), QRegularExpression::MultilineOption)
            .match(listing)
            .captured(1);
    ASSERT_EQ(path, QStringLiteral("/usr/bin/kestrove"));
    const InstalledProgram program{InstalledProgram::Kind::folder, path, QFileInfo(path).absolutePath()};
    EXPECT_FALSE(canReplaceItself(program, field("Version")));

    HttpsServer server;
    ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
    const QString tarball = QStringLiteral("/download/kestrove-9.0.0.tar.gz");
    server.answer = [&](const QUrl& url) {
        if (url.path() == QStringLiteral("/download/version.json"))
            return HttpsServer::Reply{"{\"version\":\"9.0.0\",\"url\":\"" + server.address(tarball).toUtf8() + "\"}"};
        return HttpsServer::Reply{"", 0, "text/plain", 404};
    };
    QList<QUrl> pages;
    UpdaterSetup setup;
    setup.feedBase = server.base();
    setup.current = field("Version");
    setup.system = QStringLiteral("2.36");
    setup.program = program;
    setup.lookDaily = [] { return true; };
    setup.relaunchApp = [](const QString& started) { ADD_FAILURE() << "restarted " << started.toStdString(); };
    setup.openPage = [&](const QUrl& page) { pages << page; };
    Updater updater(setup);
    updater.checkForUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.state().kind == Updater::Kind::available; }, 20000));
    updater.install();
    QTest::qWait(300);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].path(), QStringLiteral("/download/"));
    EXPECT_EQ(updater.state().kind, Updater::Kind::available);
    for (const QUrl& asked : server.requests) EXPECT_NE(asked.path(), tarball) << "the release was downloaded";
    EXPECT_EQ(QDir(QStringLiteral("/usr/bin"))
                  .entryList({QStringLiteral(".kestrove-update-*")}, QDir::Hidden | QDir::AllEntries),
              QStringList());
}
