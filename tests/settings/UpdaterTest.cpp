#include "settings/Updater.h"

#include "support/English.h"
#include "support/HttpsServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

using namespace kestrove;
using namespace kestrove::test;
using Kind = Updater::Kind;

namespace {

QByteArray feed(const QString& version, const QString& url, const char* minimum = nullptr)
{
    QByteArray json = "{\"version\":\"" + version.toUtf8() + "\",\"url\":\"" + url.toUtf8() + "\"";
    if (minimum) json += ",\"minimum\":\"" + QByteArray(minimum) + "\"";
    return json + "}";
}

// A key pair of the test's own, standing for the maker's.
struct Maker {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    Maker()
    {
        if (sodium_init() < 0) ADD_FAILURE() << "libsodium doesn't start";
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray sign(const QByteArray& file) const
    {
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(file.constData()), file.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

// A program as a shell script: started, it writes its name into `marker`.
QByteArray program(const QString& marker, const QString& says)
{
    return "#!/bin/sh\necho " + says.toUtf8() + " > '" + QFile::encodeName(marker) + "'\n";
}

void writeExecutable(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A gzip tarball of (name, data, kind) entries; kind 'f' file, 'l' link to data, 'd' folder.
QByteArray tarball(const QList<std::tuple<QString, QByteArray, char>>& entries)
{
    QByteArray out(1 << 20, 0);
    size_t used = 0;
    struct archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const auto& [name, data, kind] : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.toUtf8().constData());
        if (kind == 'd') {
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
        } else if (kind == 'l') {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, data.constData());
            archive_entry_set_perm(e, 0777);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0755);
            archive_entry_set_size(e, data.size());
        }
        archive_write_header(a, e);
        if (kind == 'f') archive_write_data(a, data.constData(), size_t(data.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.resize(qsizetype(used));
    return out;
}

// What an install left beside the program it replaces.
QStringList staged(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".kestrove-update-*")}, QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot);
}

class UpdaterTest : public kestrove::testing::EnglishInterface {
protected:
    void SetUp() override
    {
        EnglishInterface::SetUp();
        ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
        server.answer = [this](const QUrl& url) { return answers.value(url.path(), HttpsServer::Reply{"", 0, "text/plain", 404}); };
    }

    UpdaterSetup setup(const InstalledProgram& installed)
    {
        UpdaterSetup s;
        s.feedBase = server.base();
        s.publicKey = maker.publicKey;
        s.current = QStringLiteral("1.4.1");
        s.system = QStringLiteral("2.36");
        s.program = installed;
        s.lookDaily = [] { return true; };
        s.relaunch = [this](const QString& started) { relaunched << started; };
        s.openPage = [this](const QUrl& page) { pages << page; };
        return s;
    }

    void offer(const QString& file, const QByteArray& data, const QByteArray& signature)
    {
        answers.insert(QStringLiteral("/download/version.json"), {feed(QStringLiteral("1.4.2"), server.address(file))});
        answers.insert(file, {data, 0, "application/octet-stream"});
        answers.insert(file + QStringLiteral(".sig"), {signature, 0, "application/octet-stream"});
    }

    bool waitFor(Updater& updater, Kind kind)
    {
        return QTest::qWaitFor([&] { return updater.state().kind == kind; }, 20000);
    }

    HttpsServer server;
    Maker maker;
    QMap<QString, HttpsServer::Reply> answers;
    QStringList relaunched;
    QList<QUrl> pages;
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
    for (const Case& c : {Case{"1.10", "1.9", 1}, Case{"2.0", "1.99", 1}, Case{"1.2.0", "1.2", 1}, Case{"1.2", "1.2", 0},
                          Case{"1.02", "1.2", 0}, Case{"0.9", "0.10", -1}, Case{"99999999999999999999.1", "2.0", 1}})
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order) << c.a << " " << c.b;
}

TEST(AcceptRelease, OnlyANewerPlainVersionFromTheFeedsOwnHost)
{
    const QUrl base(QStringLiteral("https://example.org/kestrove"));
    const QString file = QStringLiteral("https://example.org/download/Kestrove-1.4.2.AppImage");
    struct Case {
        QByteArray body;
        const char* current;
        const char* system;
        bool offered;
    };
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
        {feed(QStringLiteral("1.5"), QStringLiteral("https://elsewhere.org/download/K.AppImage")), "1.4", "2.36", false},
        {feed(QStringLiteral("1.5"), QStringLiteral("https://me@example.org/download/K.AppImage")), "1.4", "2.36", false},
        {feed(QStringLiteral("1.5"), file, "2.37"), "1.4", "2.36", false},
        {feed(QStringLiteral("1.5"), file, "2.36"), "1.4", "2.36", true},
        {"{\"version\":\"1.5\"}", "1.4", "2.36", false},
        {"not json", "1.4", "2.36", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptRelease(c.body, QString::fromUtf8(c.current), QString::fromUtf8(c.system), base).has_value(), c.offered)
            << c.body.toStdString();
}

TEST_F(UpdaterTest, AnAppImageIsOfferedDownloadedVerifiedReplacedAndStarted)
{
    const QString marker = root.filePath("started");
    const QString image = root.filePath("Kestrove.AppImage");
    writeExecutable(image, program(marker, QStringLiteral("old")));
    const QByteArray newer = program(marker, QStringLiteral("new"));
    offer(QStringLiteral("/download/Kestrove-1.4.2.AppImage"), newer, maker.sign(newer));

    Updater updater(setup({InstalledProgram::Kind::appImage, image, image}));
    QSignalSpy found(&updater, &Updater::found);
    updater.checkIfDue();
    ASSERT_TRUE(waitFor(updater, Kind::available));
    EXPECT_EQ(updater.state().release.version, QStringLiteral("1.4.2"));
    EXPECT_EQ(found.count(), 1);
    updater.checkIfDue(); // not due again so soon
    EXPECT_EQ(server.requests.size(), 1);

    updater.install();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relaunched.isEmpty() || updater.state().kind == Kind::failed; }, 20000))
        << updater.state().text.toStdString();
    ASSERT_EQ(relaunched, QStringList{image}) << updater.state().text.toStdString();
    QFile replaced(image);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), newer);
    EXPECT_TRUE(QFileInfo(image).isExecutable());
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
        std::function<void()> arrange;
        std::function<void(UpdaterSetup&)> limit;
        const char* text;
    };
    const Maker stranger;
    const Case cases[] = {
        {"signed by someone else", [&] { offer(file, newer, stranger.sign(newer)); }, {},
         "The update isn't signed by Kestrove, so it wasn't installed"},
        {"signature of other bytes", [&] { offer(file, newer, maker.sign(old)); }, {},
         "The update isn't signed by Kestrove, so it wasn't installed"},
        {"no signature", [&] { offer(file, newer, maker.sign(newer)); answers.remove(file + QStringLiteral(".sig")); }, {},
         "The update couldn't be downloaded"},
        {"cut short", [&] { offer(file, newer, maker.sign(newer)); answers[file].cutAfter = 10; }, {},
         "The update couldn't be downloaded"},
        {"too large", [&] { offer(file, newer, maker.sign(newer)); }, [](UpdaterSetup& s) { s.largestDownload = 16; },
         "The update couldn't be downloaded"},
        {"too slow", [&] { offer(file, newer, maker.sign(newer)); answers[file].delayMs = 3000; },
         [](UpdaterSetup& s) { s.downloadTime = std::chrono::milliseconds(300); }, "The update couldn't be downloaded"},
    };
    for (const Case& c : cases) {
        answers.clear();
        c.arrange();
        UpdaterSetup s = setup({InstalledProgram::Kind::appImage, image, image});
        if (c.limit) c.limit(s);
        Updater updater(s);
        updater.checkForUpdate();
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

TEST_F(UpdaterTest, ATarballReplacesTheProgramsFolderAndAHostileOneIsRefused)
{
    const QString folder = root.filePath("kestrove");
    QDir().mkpath(folder);
    const QString binary = folder + QStringLiteral("/kestrove");
    writeExecutable(binary, program(root.filePath("m"), QStringLiteral("old")));
    const QString file = QStringLiteral("/download/kestrove-1.4.2.tar.gz");

    for (const auto& [what, entries] : QList<std::pair<const char*, QList<std::tuple<QString, QByteArray, char>>>>{
             {"a path that climbs out", {{QStringLiteral("kestrove"), "x", 'f'}, {QStringLiteral("../evil"), "x", 'f'}}},
             {"a link that leads out", {{QStringLiteral("kestrove"), "x", 'f'}, {QStringLiteral("lib"), "/etc", 'l'}}},
             {"no program inside", {{QStringLiteral("README"), "x", 'f'}}}}) {
        answers.clear();
        const QByteArray archive = tarball(entries);
        offer(file, archive, maker.sign(archive));
        Updater updater(setup({InstalledProgram::Kind::folder, binary, folder}));
        updater.checkForUpdate();
        ASSERT_TRUE(waitFor(updater, Kind::available)) << what;
        updater.install();
        ASSERT_TRUE(waitFor(updater, Kind::failed)) << what;
        EXPECT_EQ(updater.state().text, QStringLiteral("The update couldn't be opened")) << what;
        EXPECT_FALSE(QFile::exists(root.filePath("evil"))) << what;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("kestrove")}) << what;
        EXPECT_TRUE(staged(root.path()).isEmpty()) << what << ": nothing staged is left";
    }

    answers.clear();
    const QByteArray good = tarball({{QStringLiteral("kestrove"), program(root.filePath("m"), QStringLiteral("new")), 'f'},
                                     {QStringLiteral("lib"), "", 'd'},
                                     {QStringLiteral("lib/libx.so"), "library", 'f'},
                                     {QStringLiteral("libx.so"), "lib/libx.so", 'l'}});
    offer(file, good, maker.sign(good));
    Updater updater(setup({InstalledProgram::Kind::folder, binary, folder}));
    updater.checkForUpdate();
    ASSERT_TRUE(waitFor(updater, Kind::available));
    updater.install();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relaunched.isEmpty() || updater.state().kind == Kind::failed; }, 20000));
    ASSERT_EQ(relaunched, QStringList{binary}) << updater.state().text.toStdString();
    EXPECT_EQ(QProcess::execute(binary, {}), 0);
    QFile said(root.filePath("m"));
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    EXPECT_EQ(said.readAll().trimmed(), "new");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/libx.so")).isSymLink());
}

TEST_F(UpdaterTest, AProgramItCantReplaceOpensTheDownloadPageAndNoFeedMeansNoRequest)
{
    answers.insert(QStringLiteral("/download/version.json"),
                   {feed(QStringLiteral("1.4.2"), server.address(QStringLiteral("/download/k.AppImage")))});
    Updater updater(setup({InstalledProgram::Kind::appImage, QStringLiteral("/usr/bin/true"), QStringLiteral("/usr/bin/true")}));
    updater.checkForUpdate();
    ASSERT_TRUE(waitFor(updater, Kind::available));
    updater.install();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].path(), QStringLiteral("/download/"));
    EXPECT_EQ(updater.state().kind, Kind::available);

    UpdaterSetup none = setup({});
    none.feedBase = QUrl();
    Updater silent(none);
    const qsizetype before = server.requests.size();
    silent.checkIfDue();
    silent.checkForUpdate();
    QTest::qWait(200);
    EXPECT_EQ(server.requests.size(), before);
    EXPECT_EQ(silent.state().kind, Kind::idle);

    answers.insert(QStringLiteral("/download/version.json"), {"", 0, "text/plain", 500});
    Updater failing(setup({}));
    failing.checkForUpdate();
    ASSERT_TRUE(waitFor(failing, Kind::failed));
    EXPECT_EQ(failing.state().text, QStringLiteral("Couldn't look for updates. Try again later."));
}
