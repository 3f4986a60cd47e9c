/*
 * Runs the updater against a local HTTPS server and real files in temporary folders, from the feed
 * through download, signature check and unpacking to the replaced program. A test puts a feed, a
 * file and its signature into the `answers` map, builds an Updater from `setup`, checks, waits for
 * the `available` state and then calls `install`. The outcome is read from the updater's state,
 * from the bytes on disk and from two lists which record relaunches and opened pages instead of
 * carrying them out. Installing needs a finished check first, and the tests must keep the event
 * loop turning while they wait. The version comparison and the feed rules are tested as plain
 * functions, and the last test drives the real release script.
 */
#include "settings/Updater.h"

#include "support/English.h"
#include "support/HttpsServer.h"
#include "support/Tarball.h"
#include "support/TestServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sodium.h>

using namespace kestrove;
using namespace kestrove::test;
using Kind = Updater::Kind;

namespace {

// Joins the JSON by hand without escaping, so the arguments must hold no quotes or backslashes.
// Without `minimum` the key is left out altogether: feed("1.5", url, "2.37") ends in
// ,"minimum":"2.37"} while feed("1.5", url) ends right after the url.
QByteArray feed(const QString& version, const QString& url, const char* minimum = nullptr)
{
    QByteArray json = "{\"version\":\"" + version.toUtf8() + "\",\"url\":\"" + url.toUtf8() + "\"";
    if (minimum) json += ",\"minimum\":\"" + QByteArray(minimum) + "\"";
    return json + "}";
}

// A key pair of the test's own, standing for the maker's.
struct Maker {
    // Both arrays get their full size here because libsodium writes through the raw pointers and
    // can't grow them.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    Maker()
    {
        // sodium_init gives 1 when the library is already running, so a second Maker in the same
        // process is fine and only a negative result counts as failure. ADD_FAILURE is used
        // because the ASSERT macros return from the function, which a constructor doesn't allow.
        if (sodium_init() < 0) ADD_FAILURE() << "libsodium doesn't start";
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // The release form, made here with libsodium itself: Ed25519ph over "Kestrove release
    // <version>\n" and the file.
    QByteArray sign(const QByteArray& file, const QString& version = QStringLiteral("1.4.2")) const
    {
        const QByteArray statement = "Kestrove release " + version.toUtf8() + "\n";
        crypto_sign_state state;
        crypto_sign_init(&state);
        // The statement goes in before the file, and both end up under one signature. That ties
        // the bytes to their version: the same file signed for "1.4.0" doesn't verify as "1.4.2".
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(statement.constData()), statement.size());
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(file.constData()), file.size());
        QByteArray signature(crypto_sign_BYTES, 0);
        // The length output may be null since an Ed25519 signature has the fixed size reserved
        // above.
        crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                                 reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

// A program as a shell script: started, it writes its name into `marker`.
QByteArray program(const QString& marker, const QString& says)
{
    // The quotes let the marker's path hold spaces, though not a single quote. echo ends the text
    // with a newline, which is why the tests trim what they read back.
    return "#!/bin/sh\necho " + says.toUtf8() + " > '" + QFile::encodeName(marker) + "'\n";
}

// ASSERT_TRUE works here because the function returns void, but it leaves only this helper: the
// calling test goes on after a failed open.
void writeExecutable(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    // Closing flushes the script to disk and gives up the write handle; Linux refuses to execute a
    // file that is still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The folder a release tarball brings: "kestrove/" with the program, the marker that names the
// app, its version and every entry of the folder, and whatever else is given.
QList<TarEntry> release(const QString& version, const QByteArray& binary, const QList<TarEntry>& more = {},
                        const QString& app = QStringLiteral("Kestrove"))
{
    // Names in the marker are relative to the release folder and include the marker itself. The
    // extra entries are listed before they get their "kestrove/" prefix, so "lib/libx.so" is
    // listed as that but packed as "kestrove/lib/libx.so".
    QStringList files{QStringLiteral("kestrove"), QStringLiteral("kestrove-release.json")};
    for (const TarEntry& e : more) files << e.name;
    QJsonObject marker{{QStringLiteral("app"), app},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("files"), QJsonArray::fromStringList(files)}};
    // The folder's own entry comes first so that unpacking in order finds the parent in place.
    QList<TarEntry> entries{{QStringLiteral("kestrove"), {}, 'd'},
                            {QStringLiteral("kestrove/kestrove"), binary},
                            {QStringLiteral("kestrove/kestrove-release.json"), QJsonDocument(marker).toJson()}};
    // Taken by value because the name is changed. Only the name gets the prefix; the target of a
    // link, held in `data`, stays as given.
    for (TarEntry e : more) {
        e.name = QStringLiteral("kestrove/") + e.name;
        entries << e;
    }
    return entries;
}

// A release folder as unpacked by the user at `folder`.
void unpackRelease(const QString& folder, const QList<TarEntry>& entries)
{
    // Works in the order of the list and creates folders only for 'd' entries, so a folder has to
    // come before what lies in it.
    for (const TarEntry& e : entries) {
        // Only the leading "kestrove" is swapped for the folder's real name, so with a folder
        // "/x/bin" the entry "kestrove/kestrove" lands at "/x/bin/kestrove" and the program keeps
        // its name.
        const QString path =
            QFileInfo(folder).absolutePath() + u'/' +
            QString(e.name).replace(QRegularExpression(QStringLiteral("^kestrove")), QFileInfo(folder).fileName());
        if (e.kind == 'd')
            QDir().mkpath(path);
        else if (e.kind == 'l')
            QFile::link(QString::fromUtf8(e.data), path);
        else
            writeExecutable(path, e.data);
    }
}

// What an install left beside the program it replaces.
QStringList staged(const QString& folder)
{
    // The staging names begin with a dot, so without QDir::Hidden the list would come back empty
    // even when something was left.
    return QDir(folder).entryList({QStringLiteral(".kestrove-update-*")},
                                  QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot);
}

// GoogleTest builds a new fixture for each test, so the key pair, the answers, the records and the
// root folder start afresh there. A loop over cases inside one test shares them and has to clear
// what it counts.
class UpdaterTest : public kestrove::testing::EnglishInterface {
protected:
    void SetUp() override
    {
        EnglishInterface::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so a server that can't start
        // is reported once and not as a string of timeouts.
        ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
        // The map is looked up when a request arrives, so a test may change the answers while the
        // server runs. A path without an answer gets 404, which is how a missing signature is
        // played.
        server.answer = [this](const QUrl& url) {
            return answers.value(url.path(), HttpsServer::Reply{"", 0, "text/plain", 404});
        };
    }

    // The callbacks hold `this`, so an updater made from this setup must not outlive the fixture;
    // the tests keep theirs as locals.
    UpdaterSetup setup(const InstalledProgram& installed)
    {
        UpdaterSetup s;
        s.feedBase = server.base();
        s.publicKey = maker.publicKey;
        // One step below the 1.4.2 that `offer` announces, so an offer counts as newer unless a
        // test changes this.
        s.current = QStringLiteral("1.4.1");
        s.system = QStringLiteral("2.36");
        s.program = installed;
        s.lookDaily = [] { return true; };
        s.relaunchApp = [this](const QString& started) { relaunched << started; };
        s.openPage = [this](const QUrl& page) { pages << page; };
        return s;
    }

    // Fills the three paths an install needs: the feed, the file and the file's path with ".sig"
    // added. The feed says 1.4.2 whatever the data or the signature are for, which lets a test
    // announce one version and deliver another.
    void offer(const QString& file, const QByteArray& data, const QByteArray& signature)
    {
        answers.insert(QStringLiteral("/download/version.json"), {feed(QStringLiteral("1.4.2"), server.address(file))});
        answers.insert(file, {data, 0, "application/octet-stream"});
        answers.insert(file + QStringLiteral(".sig"), {signature, 0, "application/octet-stream"});
    }

    // Turns the event loop until the state has the wanted kind, or gives false after 20 seconds.
    // The state is looked at from time to time, so this suits states that last; a kind already
    // reached returns at once.
    bool waitFor(Updater& updater, Kind kind)
    {
        return QTest::qWaitFor([&] { return updater.state().kind == kind; }, 20000);
    }

    HttpsServer server;
    Maker maker;
    QMap<QString, HttpsServer::Reply> answers;
    QStringList relaunched;
    QList<QUrl> pages;
    // Removed with its contents when the fixture goes, so tests needn't tidy up installed
    // programs.
    QTemporaryDir root;
};

} // namespace

TEST(Versions, CompareByTheValueOfTheirNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // The results must be exactly -1, 0 or 1. Parts are compared as numbers, so 1.10 is above 1.9
    // and 1.02 equals 1.2, yet a further part counts even when it is zero: 1.2.0 is above 1.2. The
    // last case has 20 digits, more than an unsigned 64-bit integer can hold, so a plain
    // conversion to an integer would get it wrong.
    for (const Case& c :
         {Case{"1.10", "1.9", 1}, Case{"2.0", "1.99", 1}, Case{"1.2.0", "1.2", 1}, Case{"1.2", "1.2", 0},
          Case{"1.02", "1.2", 0}, Case{"0.9", "0.10", -1}, Case{"99999999999999999999.1", "2.0", 1}})
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order) << c.a << " " << c.b;
}

TEST(AcceptRelease, OnlyANewerPlainVersionFromTheFeedsOwnHost)
{
    // The path of the base differs from that of the file on purpose: the host has to match, not
    // the folder.
    const QUrl base(QStringLiteral("https://example.org/kestrove"));
    const QString file = QStringLiteral("https://example.org/download/Kestrove-1.4.2.AppImage");
    struct Case {
        QByteArray body;
        const char* current;
        const char* system;
        bool offered;
    };
    // Each refusal differs from an accepted feed in one respect: version not newer, version not
    // made of plain numbers, http in place of https, another host, a user name in the address, or
    // a needed system above the present one. A minimum equal to the system is accepted (2.36 on
    // 2.36) and 2.37 isn't. A feed without an address or without JSON gives no release.
    const Case cases[] = {
        {feed(QStringLiteral("1.4.2"), file), "1.4.1", "2.36", true},
        {feed(QStringLiteral("1.4.1"), file), "1.4.1", "2.36", false},
        {feed(QStringLiteral("1.10"), file), "1.9", "2.36", true},
        {feed(QStringLiteral("1.2.0"), file), "1.2", "2.36", true},
        {feed(QStringLiteral("v1.5"), file), "1.4", "2.36", false},
        {feed(QStringLiteral("1.5-beta"), file), "1.4", "2.36", false},
        {feed(QStringLiteral("1..5"), file), "1.4", "2.36", false},
        {feed(QString(), file), "1.4", "2.36", false},
        {feed(QStringLiteral("1.5"), QStringLiteral("http://example.org/download/K.AppImage")), "1.4", "2.36", false},
        {feed(QStringLiteral("1.5"), QStringLiteral("https://elsewhere.org/download/K.AppImage")), "1.4", "2.36",
         false},
        {feed(QStringLiteral("1.5"), QStringLiteral("https://me@example.org/download/K.AppImage")), "1.4", "2.36",
         false},
        {feed(QStringLiteral("1.5"), file, "2.37"), "1.4", "2.36", false},
        {feed(QStringLiteral("1.5"), file, "2.36"), "1.4", "2.36", true},
        {"{\"version\":\"1.5\"}", "1.4", "2.36", false},
        {"not json", "1.4", "2.36", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptRelease(c.body, QString::fromUtf8(c.current), QString::fromUtf8(c.system), base).has_value(),
                  c.offered)
            << c.body.toStdString();
}

TEST_F(UpdaterTest, AnAppImageIsOfferedDownloadedVerifiedReplacedAndStarted)
{
    const QString marker = root.filePath("started");
    const QString image = root.filePath("Kestrove.AppImage");
    // Old and new program write to the same marker file, so its content tells which of the two
    // ran.
    writeExecutable(image, program(marker, QStringLiteral("old")));
    const QByteArray newer = program(marker, QStringLiteral("new"));
    offer(QStringLiteral("/download/Kestrove-1.4.2.AppImage"), newer, maker.sign(newer));

    // For an AppImage the program and the thing to be replaced are the same file; the folder tests
    // pass the program's path and then its folder.
    Updater updater(setup({InstalledProgram::Kind::appImage, image, image}));
    QSignalSpy found(&updater, &Updater::found);
    // The due check is the one that announces its find through the `found` signal, as the count of
    // 1 below shows; a check asked for by the user stays silent.
    updater.checkIfDue();
    ASSERT_TRUE(waitFor(updater, Kind::available));
    EXPECT_EQ(updater.state().release.version, QStringLiteral("1.4.2"));
    EXPECT_EQ(found.count(), 1);
    updater.checkIfDue(); // not due again so soon
    EXPECT_EQ(server.requests.size(), 1);

    updater.install();
    // Waits for either outcome, so that a failed install ends the wait at once and its message is
    // printed instead of a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relaunched.isEmpty() || updater.state().kind == Kind::failed; }, 20000))
        << updater.state().text.toStdString();
    ASSERT_EQ(relaunched, QStringList{image}) << updater.state().text.toStdString();
    QFile replaced(image);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), newer);
    EXPECT_TRUE(QFileInfo(image).isExecutable());
    // The relaunch was only recorded, so the test starts the replaced file itself to show that it
    // runs.
    EXPECT_EQ(QProcess::execute(image, {}), 0);
    QFile said(marker);
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    EXPECT_EQ(said.readAll().trimmed(), "new");
    EXPECT_TRUE(staged(root.path()).isEmpty()) << "nothing staged is left";
}

TEST_F(UpdaterTest, ABadOrMissingSignatureOrABrokenDownloadLeavesTheOldProgram)
{
    const QString image = root.filePath("Kestrove.AppImage");
    const QByteArray old = program(root.filePath("m"), QStringLiteral("old"));
    writeExecutable(image, old);
    const QByteArray newer = program(root.filePath("m"), QStringLiteral("new"));
    const QString file = QStringLiteral("/download/Kestrove-1.4.2.AppImage");

    struct Case {
        const char* what;
        // Prepares the server's answers for a case, while `limit` tightens the updater's own
        // bounds and may be empty.
        std::function<void()> arrange;
        std::function<void(UpdaterSetup&)> limit;
        const char* text;
    };
    // A second, valid key pair: its signature is well formed and fits the file, so only the wrong
    // key can be the reason for the refusal.
    const Maker stranger;
    // Signature cases end in the "isn't signed" text; what can't be fetched whole, in bounds and
    // in time ends in the download text. The size case allows 16 bytes, fewer than the script has,
    // since its first line alone takes 10.
    const Case cases[] = {
        {"signed by someone else",
         [&] { offer(file, newer, stranger.sign(newer)); },
         {},
         "The update isn't signed by Kestrove, so it wasn't installed"},
        {"signature of other bytes",
         [&] { offer(file, newer, maker.sign(old)); },
         {},
         "The update isn't signed by Kestrove, so it wasn't installed"},
        {"no signature",
         [&] {
             // The file itself still arrives; only the request for its signature meets the 404.
             offer(file, newer, maker.sign(newer));
             answers.remove(file + QStringLiteral(".sig"));
         },
         {},
         "The update couldn't be downloaded"},
        {"cut short",
         [&] {
             offer(file, newer, maker.sign(newer));
             answers[file].cutAfter = 10;
         },
         {},
         "The update couldn't be downloaded"},
        {"too large", [&] { offer(file, newer, maker.sign(newer)); }, [](UpdaterSetup& s) { s.largestDownload = 16; },
         "The update couldn't be downloaded"},
        {"too slow",
         [&] {
             // The answer takes 3000 ms and the updater allows 300 ms, so the limit is passed by a
             // wide margin even on a slow machine.
             offer(file, newer, maker.sign(newer));
             answers[file].delayMs = 3000;
         },
         [](UpdaterSetup& s) { s.downloadTime = std::chrono::milliseconds(300); }, "The update couldn't be downloaded"},
    };
    // The image is written once, before the loop, so each case also relies on the one before it
    // having left the old program in place.
    for (const Case& c : cases) {
        answers.clear();
        c.arrange();
        UpdaterSetup s = setup({InstalledProgram::Kind::appImage, image, image});
        if (c.limit) c.limit(s);
        Updater updater(s);
        updater.checkForUpdate();
        // The feed is good in all cases, so the update is found and the failure belongs to the
        // install alone.
        ASSERT_TRUE(waitFor(updater, Kind::available)) << c.what;
        updater.install();
        ASSERT_TRUE(waitFor(updater, Kind::failed)) << c.what;
        EXPECT_EQ(updater.state().text, QString::fromUtf8(c.text)) << c.what;
        QFile kept(image);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), old) << c.what;
        EXPECT_TRUE(relaunched.isEmpty()) << c.what;
    }
}

TEST_F(UpdaterTest, ATarballReplacesTheAppsOwnFolderWithTheNewRelease)
{
    const QString folder = root.filePath("apps/kestrove");
    // The extra file exists only in the old release. If the new one were unpacked over the old
    // folder instead of replacing it, old-only.txt would show up among the names checked below.
    unpackRelease(folder, release(QStringLiteral("1.4.1"), program(root.filePath("m"), QStringLiteral("old")),
                                  {{QStringLiteral("old-only.txt"), "from 1.4.1"}}));
    const QString file = QStringLiteral("/download/kestrove-1.4.2.tar.gz");
    // A folder, a library and a relative link to it show that more than plain files at the top
    // level arrive.
    const QByteArray good = tarball(release(QStringLiteral("1.4.2"), program(root.filePath("m"), QStringLiteral("new")),
                                            {{QStringLiteral("lib"), {}, 'd'},
                                             {QStringLiteral("lib/libx.so.1"), "library"},
                                             {QStringLiteral("lib/libx.so"), "libx.so.1", 'l'}}));
    offer(file, good, maker.sign(good, QStringLiteral("1.4.2")));
    Updater updater(setup({InstalledProgram::Kind::folder, folder + QStringLiteral("/kestrove"), folder}));
    updater.checkForUpdate();
    ASSERT_TRUE(waitFor(updater, Kind::available));
    updater.install();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relaunched.isEmpty() || updater.state().kind == Kind::failed; }, 20000));
    ASSERT_EQ(relaunched, QStringList{folder + QStringLiteral("/kestrove")}) << updater.state().text.toStdString();
    EXPECT_EQ(QProcess::execute(folder + QStringLiteral("/kestrove"), {}), 0);
    QFile said(root.filePath("m"));
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    EXPECT_EQ(said.readAll().trimmed(), "new");
    const QMap<QString, QByteArray> now = snapshot(folder);
    // QMap gives its keys sorted, so the expected list has to be in that order too.
    EXPECT_EQ(now.keys(),
              (QStringList{QStringLiteral("kestrove"), QStringLiteral("kestrove-release.json"), QStringLiteral("lib"),
                           QStringLiteral("lib/libx.so"), QStringLiteral("lib/libx.so.1")}));
    EXPECT_EQ(QJsonDocument::fromJson(now.value(QStringLiteral("kestrove-release.json")))[QStringLiteral("version")]
                  .toString(),
              QStringLiteral("1.4.2"));
    // Looks at the parent folder, since an old or staged copy would lie beside the installed one.
    EXPECT_EQ(QDir(root.filePath("apps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kestrove")})
        << "the old release and nothing staged is left";
}

// A folder is replaced only when it holds the app's own release and nothing else; any other
// folder (the user's ~/.local/bin, a release folder the user added files to) stays byte for
// byte as it was and the download page opens.
TEST_F(UpdaterTest, AFolderThatHoldsMoreThanTheAppsOwnReleaseIsNeverReplaced)
{
    const QByteArray old = program(root.filePath("m"), QStringLiteral("old"));
    // Lists exactly the program and the marker, so together with those two files it would pass as
    // a whole 1.4.1 release. The cases change one thing about it: QByteArray::replace is
    // case-sensitive, so swapping "Kestrove" alters the app's name and leaves the lower-case file
    // names alone. They work on copies because replace changes the array in place.
    const QByteArray marker =
        QJsonDocument(QJsonObject{{QStringLiteral("app"), QStringLiteral("Kestrove")},
                                  {QStringLiteral("version"), QStringLiteral("1.4.1")},
                                  {QStringLiteral("files"),
                                   QJsonArray{QStringLiteral("kestrove"), QStringLiteral("kestrove-release.json")}}})
            .toJson();
    const struct {
        const char* what;
        QList<TarEntry> folder;
    } cases[] = {
        {"a shared folder of programs",
         {{QStringLiteral("kestrove"), old},
          {QStringLiteral("notes.txt"), "mine"},
          {QStringLiteral("other-tool"), "#!/bin/sh\n"},
          {QStringLiteral("scripts"), {}, 'd'},
          {QStringLiteral("scripts/backup.sh"), "#!/bin/sh\n"}}},
        {"the program alone, no marker", {{QStringLiteral("kestrove"), old}}},
        {"the release with a file of the user's",
         {{QStringLiteral("kestrove"), old},
          {QStringLiteral("kestrove-release.json"), marker},
          {QStringLiteral("mine.txt"), "mine"}}},
        {"the release with a folder of the user's",
         {{QStringLiteral("kestrove"), old},
          {QStringLiteral("kestrove-release.json"), marker},
          {QStringLiteral("photos"), {}, 'd'},
          {QStringLiteral("photos/a.jpg"), "jpeg"}}},
        {"a marker of another app",
         {{QStringLiteral("kestrove"), old},
          {QStringLiteral("kestrove-release.json"), QByteArray(marker).replace("Kestrove", "Other")}}},
        {"a marker of another version",
         {{QStringLiteral("kestrove"), old},
          {QStringLiteral("kestrove-release.json"), QByteArray(marker).replace("1.4.1", "1.3")}}},
        {"a marker that isn't one",
         {{QStringLiteral("kestrove"), old}, {QStringLiteral("kestrove-release.json"), "{\"app\":"}}},
    };
    const QString file = QStringLiteral("/download/kestrove-1.4.2.tar.gz");
    const QByteArray good =
        tarball(release(QStringLiteral("1.4.2"), program(root.filePath("m"), QStringLiteral("new"))));
    for (const auto& c : cases) {
        // A new home for each case, so files of one case can't count as foreign files in the next.
        QTemporaryDir home;
        const QString folder = home.filePath("bin");
        QDir().mkpath(folder);
        // These names are relative to the folder itself, without the "kestrove/" prefix that
        // `unpackRelease` expects.
        for (const TarEntry& e : c.folder) {
            if (e.kind == 'd')
                QDir().mkpath(folder + u'/' + e.name);
            else
                writeExecutable(folder + u'/' + e.name, e.data);
        }
        // Taken from the home and not from the folder, so anything staged beside it would show as
        // a difference.
        const QMap<QString, QByteArray> before = snapshot(home.path());
        answers.clear();
        // The list gathers pages across cases; without clearing it, the count of 1 would hold only
        // for the first.
        pages.clear();
        offer(file, good, maker.sign(good, QStringLiteral("1.4.2")));
        Updater updater(setup({InstalledProgram::Kind::folder, folder + QStringLiteral("/kestrove"), folder}));
        updater.checkForUpdate();
        ASSERT_TRUE(waitFor(updater, Kind::available)) << c.what;
        updater.install();
        // Gives an install that was wrongly begun time to touch the disk or change the state
        // before both are compared.
        QTest::qWait(300);
        EXPECT_EQ(pages.size(), 1) << c.what;
        // A folder that can't be replaced is no failure: the update stays on offer and the user
        // gets it from the page.
        EXPECT_EQ(updater.state().kind, Kind::available) << c.what;
        EXPECT_EQ(snapshot(home.path()), before) << c.what;
        EXPECT_TRUE(relaunched.isEmpty()) << c.what;
    }
}

TEST_F(UpdaterTest, AHostileOrWrongTarballIsRefusedAndTheOldFolderStaysAsItWas)
{
    const QString folder = root.filePath("apps/kestrove");
    unpackRelease(folder, release(QStringLiteral("1.4.1"), program(root.filePath("m"), QStringLiteral("old"))));
    // Covers the whole root, so a file that escapes from the archive into a folder above is
    // noticed as well.
    const QMap<QString, QByteArray> before = snapshot(root.path());
    const QByteArray newer = program(root.filePath("m"), QStringLiteral("new"));
    const QString file = QStringLiteral("/download/kestrove-1.4.2.tar.gz");
    const QString opened = QStringLiteral("The update couldn't be opened");
    const QString unsigned_ = QStringLiteral("The update isn't signed by Kestrove, so it wasn't installed");
    // The marker is built inside `release`, so an entry added afterwards is in the archive but not
    // in the marker's list.
    QList<TarEntry> unlisted = release(QStringLiteral("1.4.2"), newer);
    unlisted << TarEntry{QStringLiteral("kestrove/unlisted"), "x"};
    // In the chain of links, "here" points to its own folder. Read as text, "here/../.." from
    // "kestrove" ends at the top of the archive, but followed on disk "here" is "kestrove" again,
    // so the two steps up end one level above the top, and "up/outside/x" would be written there.
    // The older marker gets the signature's text, not the one for archives that can't be opened.
    const struct {
        const char* what;
        QList<TarEntry> entries;
        QString text;
    } cases[] = {
        {"a path that climbs out", release(QStringLiteral("1.4.2"), newer, {{QStringLiteral("../../outside"), "x"}}),
         opened},
        {"a link that leads out", release(QStringLiteral("1.4.2"), newer, {{QStringLiteral("lib"), "/etc", 'l'}}),
         opened},
        {"a chain of links that leads out",
         release(QStringLiteral("1.4.2"), newer,
                 {{QStringLiteral("here"), ".", 'l'},
                  {QStringLiteral("up"), "here/../..", 'l'},
                  {QStringLiteral("up/outside/x"), "x"}}),
         opened},
        {"no program inside",
         {{QStringLiteral("kestrove"), {}, 'd'}, {QStringLiteral("kestrove/README"), "x"}},
         opened},
        {"no folder of its own", {{QStringLiteral("kestrove"), newer}}, opened},
        {"two folders", release(QStringLiteral("1.4.2"), newer) << TarEntry{QStringLiteral("other/x"), "x"}, opened},
        {"an entry its marker doesn't list", unlisted, opened},
        {"a marker of another app", release(QStringLiteral("1.4.2"), newer, {}, QStringLiteral("Other")), opened},
        {"a marker of an older version", release(QStringLiteral("1.4.0"), newer), unsigned_},
    };
    for (const auto& c : cases) {
        answers.clear();
        const QByteArray archive = tarball(c.entries);
        // The right key signs each archive for 1.4.2, so the signature holds and the refusal has
        // to come from what is inside.
        offer(file, archive, maker.sign(archive, QStringLiteral("1.4.2")));
        Updater updater(setup({InstalledProgram::Kind::folder, folder + QStringLiteral("/kestrove"), folder}));
        updater.checkForUpdate();
        ASSERT_TRUE(waitFor(updater, Kind::available)) << c.what;
        updater.install();
        ASSERT_TRUE(waitFor(updater, Kind::failed)) << c.what;
        EXPECT_EQ(updater.state().text, c.text) << c.what;
        EXPECT_EQ(snapshot(root.path()), before) << c.what << ": the old release and what lies beside it stay";
        EXPECT_TRUE(relaunched.isEmpty()) << c.what;
    }

    // Far more than a release ever holds: refused, with what was unpacked removed.
    answers.clear();
    // The entry unpacks to 64 MiB against the limit of 1 MiB set below, so the limit is met midway
    // through a single file and not between two.
    const QByteArray bomb =
        tarball(release(QStringLiteral("1.4.2"), newer, {{QStringLiteral("big"), {}, 'z', 64LL << 20}}));
    offer(file, bomb, maker.sign(bomb, QStringLiteral("1.4.2")));
    UpdaterSetup small = setup({InstalledProgram::Kind::folder, folder + QStringLiteral("/kestrove"), folder});
    small.largestUnpacked = 1 << 20;
    Updater updater(small);
    updater.checkForUpdate();
    ASSERT_TRUE(waitFor(updater, Kind::available));
    updater.install();
    ASSERT_TRUE(waitFor(updater, Kind::failed));
    EXPECT_EQ(updater.state().text, opened);
    EXPECT_EQ(snapshot(root.path()), before);
}

// Whoever controls the feed can't roll users back: a release signed for an older version is
// refused when the feed announces it as a newer one.
TEST_F(UpdaterTest, OnlyTheAnnouncedNewerVersionIsInstalled)
{
    const QString image = root.filePath("Kestrove.AppImage");
    const QByteArray current = program(root.filePath("m"), QStringLiteral("1.4.1"));
    writeExecutable(image, current);
    const QByteArray older = program(root.filePath("m"), QStringLiteral("1.4.0"));
    // The maker's signature is real but covers "Kestrove release 1.4.0", while the feed announces
    // 1.4.2. The two statements differ, so the check fails although key and bytes are right.
    offer(QStringLiteral("/download/Kestrove-1.4.2.AppImage"), older, maker.sign(older, QStringLiteral("1.4.0")));
    Updater updater(setup({InstalledProgram::Kind::appImage, image, image}));
    updater.checkForUpdate();
    ASSERT_TRUE(waitFor(updater, Kind::available));
    updater.install();
    ASSERT_TRUE(waitFor(updater, Kind::failed));
    EXPECT_EQ(updater.state().text, QStringLiteral("The update isn't signed by Kestrove, so it wasn't installed"));
    QFile kept(image);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), current);

    // The same for a folder install. Here the signature and the marker both say 1.4.0, unlike the
    // wrong-tarball test, where the signature says 1.4.2 and only the marker is older.
    const QString folder = root.filePath("apps/kestrove");
    unpackRelease(folder, release(QStringLiteral("1.4.1"), current));
    const QMap<QString, QByteArray> before = snapshot(root.path());
    answers.clear();
    const QByteArray oldRelease = tarball(release(QStringLiteral("1.4.0"), older));
    offer(QStringLiteral("/download/kestrove-1.4.2.tar.gz"), oldRelease,
          maker.sign(oldRelease, QStringLiteral("1.4.0")));
    Updater tarballs(setup({InstalledProgram::Kind::folder, folder + QStringLiteral("/kestrove"), folder}));
    tarballs.checkForUpdate();
    ASSERT_TRUE(waitFor(tarballs, Kind::available));
    tarballs.install();
    ASSERT_TRUE(waitFor(tarballs, Kind::failed));
    EXPECT_EQ(tarballs.state().text, QStringLiteral("The update isn't signed by Kestrove, so it wasn't installed"));
    EXPECT_EQ(snapshot(root.path()), before);
    EXPECT_TRUE(relaunched.isEmpty());
}

// The unpacking of a large release leaves the main thread free: its timer keeps ticking.
TEST_F(UpdaterTest, TheTarballIsUnpackedOffTheMainThread)
{
    const QString folder = root.filePath("apps/kestrove");
    unpackRelease(folder, release(QStringLiteral("1.4.1"), program(root.filePath("m"), QStringLiteral("old"))));
    // 400 MiB keep the unpacking going long enough that a blocked main thread would stand out from
    // ordinary jitter.
    const QByteArray large =
        tarball(release(QStringLiteral("1.4.2"), program(root.filePath("m"), QStringLiteral("new")),
                        {{QStringLiteral("data"), {}, 'z', 400LL << 20}}));
    offer(QStringLiteral("/download/kestrove-1.4.2.tar.gz"), large, maker.sign(large, QStringLiteral("1.4.2")));
    Updater updater(setup({InstalledProgram::Kind::folder, folder + QStringLiteral("/kestrove"), folder}));
    updater.checkForUpdate();
    ASSERT_TRUE(waitFor(updater, Kind::available));

    QElapsedTimer clock;
    qint64 lastTick = 0, longestGap = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        // The gap is measured before `lastTick` moves on; the other way round it would come out as
        // about zero each time.
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    // Started before `install`, so work done inside the call itself counts as a gap too.
    clock.start();
    ticks.start(10);
    updater.install();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relaunched.isEmpty() || updater.state().kind == Kind::failed; }, 60000));
    const qint64 took = clock.elapsed();
    ASSERT_EQ(relaunched.size(), 1) << updater.state().text.toStdString();
    // The bound follows the length of the install, with a floor for short ones: 3000 ms allow a
    // gap of 1000 ms, and 300 ms allow 150 ms instead of 100. Unpacking on the main thread would
    // make one gap of nearly the whole time.
    EXPECT_LT(longestGap, std::max<qint64>(took / 3, 150)) << "the install took " << took << " ms";
}

// A due check that finds a check under way does nothing, and leaves nothing behind that makes
// the next "Check now" announce what it finds.
TEST_F(UpdaterTest, ADueCheckRefusedWhileACheckRunsLeavesTheNextCheckNowSilent)
{
    answers.insert(QStringLiteral("/download/version.json"),
                   {feed(QStringLiteral("1.4.2"), server.address(QStringLiteral("/download/k.AppImage"))), 400});
    Updater updater(setup({}));
    QSignalSpy found(&updater, &Updater::found);
    // No event is handled between these two calls, so the first check can't have finished when the
    // due one arrives.
    updater.checkForUpdate();
    updater.checkIfDue();
    ASSERT_TRUE(waitFor(updater, Kind::available));
    updater.checkForUpdate();
    // The state is still `available` from the first check. Without waiting for `checking` first,
    // the next wait could be met by the old result and the test would end before the second check
    // did.
    ASSERT_TRUE(waitFor(updater, Kind::checking));
    ASSERT_TRUE(waitFor(updater, Kind::available));
    EXPECT_EQ(found.count(), 0);
}

TEST_F(UpdaterTest, AProgramItCantReplaceOpensTheDownloadPageAndNoFeedMeansNoRequest)
{
    answers.insert(QStringLiteral("/download/version.json"),
                   {feed(QStringLiteral("1.4.2"), server.address(QStringLiteral("/download/k.AppImage")))});
    // A system program stands in for an install the user has no right to overwrite.
    Updater updater(
        setup({InstalledProgram::Kind::appImage, QStringLiteral("/usr/bin/true"), QStringLiteral("/usr/bin/true")}));
    updater.checkForUpdate();
    ASSERT_TRUE(waitFor(updater, Kind::available));
    updater.install();
    // Checked without waiting, so the page has to be opened within the call to `install`.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].path(), QStringLiteral("/download/"));
    EXPECT_EQ(updater.state().kind, Kind::available);

    UpdaterSetup none = setup({});
    // With an empty feed address both kinds of check are no-ops: the state stays `idle` and
    // doesn't turn to `failed`.
    none.feedBase = QUrl();
    Updater silent(none);
    const qsizetype before = server.requests.size();
    silent.checkIfDue();
    silent.checkForUpdate();
    // A request would go out through the event loop, so it gets time to reach the server before
    // the count is compared.
    QTest::qWait(200);
    EXPECT_EQ(server.requests.size(), before);
    EXPECT_EQ(silent.state().kind, Kind::idle);

    // A server error does count as a failed check, in contrast to having no feed at all.
    answers.insert(QStringLiteral("/download/version.json"), {"", 0, "text/plain", 500});
    Updater failing(setup({}));
    failing.checkForUpdate();
    ASSERT_TRUE(waitFor(failing, Kind::failed));
    EXPECT_EQ(failing.state().text, QStringLiteral("Couldn't look for updates. Try again later."));
}

namespace {

// Runs a program to its end; its standard output, or none when it failed.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // waitForFinished is also false when the program couldn't be started, and the exit code means
    // something only after a normal exit, so the order of the tests matters. The failure is
    // recorded here with the error output, and callers stop on the empty optional.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that can't be opened reads as empty and is not reported here; the test notices it
    // later by what it does with the content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The release path end to end: scripts/release-tarball packages this build, and the updater of
// an older packaged build installs it over that one's folder.
TEST_F(UpdaterTest, TheReleaseScriptsTarballInstallsOverAnOlderPackagedBuild)
{
    for (const char* tool : {"bash", "tar", "gzip", "strip", "objdump"}) REQUIRE_PROGRAM(tool);
    const QString build = QStringLiteral(KESTROVE_BINARY_DIR);
    const QString script = QStringLiteral(KESTROVE_RELEASE_SCRIPT);
    QTemporaryDir work;
    // A throwaway key of the test's own, standing for the maker's.
    const QString key = work.filePath("release.key");
    // The tool writes the secret key to the given path and prints the public one as hex, which is
    // decoded further down for the updater.
    const std::optional<QByteArray> publicKey =
        run(build + QStringLiteral("/kestrove-sign"), {QStringLiteral("new-key"), key});
    ASSERT_TRUE(publicKey);
    const QString download = server.address(QStringLiteral("/download/"));

    // The older release: this build's program, packaged from a build folder configured as 0.0.9.
    const QString oldBuild = work.filePath("old-build");
    QDir().mkpath(oldBuild);
    for (const char* name : {"kestrove", "kestrove-sign"})
        ASSERT_TRUE(QFile::copy(build + u'/' + QLatin1String(name), oldBuild + u'/' + QLatin1String(name)));
    QByteArray cache = readAll(build + QStringLiteral("/CMakeCache.txt"));
    // Only the version in the cache changes, so both releases hold the same program and differ in
    // what the script takes them for.
    cache.replace("CMAKE_PROJECT_VERSION:STATIC=" + currentVersion().toUtf8(), "CMAKE_PROJECT_VERSION:STATIC=0.0.9");
    QFile cacheFile(oldBuild + QStringLiteral("/CMakeCache.txt"));
    ASSERT_TRUE(cacheFile.open(QIODevice::WriteOnly));
    cacheFile.write(cache);
    // The script reads this file in another process, so it has to be flushed before that starts.
    cacheFile.close();
    // The script takes the build folder, the version, the output folder, the key and the download
    // address, and prints the path of the tarball, which is used below once the newline is
    // trimmed.
    const std::optional<QByteArray> oldTarball =
        run(QStringLiteral("bash"), {script, oldBuild, QStringLiteral("0.0.9"), work.filePath("old"), key, download});
    const std::optional<QByteArray> newTarball =
        run(QStringLiteral("bash"), {script, build, currentVersion(), work.filePath("new"), key, download});
    ASSERT_TRUE(oldTarball && newTarball);
    // A version the build isn't is refused before anything is made.
    QProcess wrong;
    // Started by hand, since `run` would record the expected non-zero exit as a test failure.
    wrong.start(QStringLiteral("bash"), {script, build, QStringLiteral("9.9"), work.filePath("wrong"), key, download});
    ASSERT_TRUE(wrong.waitForFinished(60000));
    EXPECT_NE(wrong.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(work.filePath("wrong")));

    // The user unpacks the older release as anyone would.
    const QString apps = work.filePath("apps");
    QDir().mkpath(apps);
    ASSERT_TRUE(run(QStringLiteral("tar"),
                    {QStringLiteral("-xzf"), QString::fromUtf8(oldTarball->trimmed()), QStringLiteral("-C"), apps}));
    const QString folder = apps + QStringLiteral("/kestrove");
    // Confirms the starting point: if the folder weren't recognised as 0.0.9, the updater would
    // open the page for that reason and the step with the user's file would prove nothing.
    ASSERT_TRUE(isOwnRelease(folder, QStringLiteral("0.0.9")));

    // The feed and the files as the script made them, served where it said they would lie.
    const QString tarballPath = QString::fromUtf8(newTarball->trimmed());
    const QString file = QStringLiteral("/download/") + QFileInfo(tarballPath).fileName();
    answers.insert(QStringLiteral("/download/version.json"), {readAll(work.filePath("new/version.json"))});
    answers.insert(file, {readAll(tarballPath), 0, "application/gzip"});
    answers.insert(file + QStringLiteral(".sig"),
                   {readAll(tarballPath + QStringLiteral(".sig")), 0, "application/octet-stream"});
    UpdaterSetup s = setup({InstalledProgram::Kind::folder, folder + QStringLiteral("/kestrove"), folder});
    // Both values replace those of `setup`: the installed release is 0.0.9, and the files are
    // signed with the throwaway key, not with the fixture's.
    s.current = QStringLiteral("0.0.9");
    s.publicKey = QByteArray::fromHex(publicKey->trimmed());

    // With a file of the user's in it, the folder is not the app's alone: the download page.
    writeExecutable(folder + QStringLiteral("/mine.txt"), "mine");
    const QMap<QString, QByteArray> before = snapshot(apps);
    Updater updater(s);
    updater.checkForUpdate();
    ASSERT_TRUE(waitFor(updater, Kind::available)) << updater.state().text.toStdString();
    EXPECT_EQ(updater.state().release.version, currentVersion());
    updater.install();
    EXPECT_EQ(pages.size(), 1);
    EXPECT_EQ(snapshot(apps), before);

    // Once the folder holds the release alone, the newer one takes its place.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/mine.txt")));
    // No second check is needed, because the refused install left the update available; the folder
    // is examined anew on each call.
    updater.install();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relaunched.isEmpty() || updater.state().kind == Kind::failed; }, 60000));
    ASSERT_EQ(relaunched, QStringList{folder + QStringLiteral("/kestrove")}) << updater.state().text.toStdString();
    EXPECT_TRUE(isOwnRelease(folder, currentVersion()));
    // The same tarball unpacked by tar serves as the reference, so the installed folder is
    // compared with what the script packed and not with a list kept in this test.
    const QString unpacked = work.filePath("check");
    QDir().mkpath(unpacked);
    ASSERT_TRUE(run(QStringLiteral("tar"), {QStringLiteral("-xzf"), tarballPath, QStringLiteral("-C"), unpacked}));
    EXPECT_EQ(snapshot(folder), snapshot(unpacked + QStringLiteral("/kestrove")));
    EXPECT_EQ(QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kestrove")})
        << "the old release and nothing staged is left";
}
