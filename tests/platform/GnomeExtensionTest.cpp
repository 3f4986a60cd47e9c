/*
 * Checks how the GNOME Shell extension is chosen, installed and watched. The install tests write
 * into a temporary extensions folder and read back the content, permissions and inodes of the
 * files. The status tests run a private D-Bus with two connections: FakeShellExtensions answers on
 * one as the shell, and the app's client asks on the other. A test changes the fake's fields, then
 * calls ask() or waits for the client's `changed` signal, so the event loop has to run between the
 * change and the check.
 */
#include "platform/wayland/GnomeExtension.h"

#include "support/TestServers.h"
#include "support/Umask.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrove::platform;
using kestrove::testing::permissionsOf;
using kestrove::testing::PrivateBus;
using kestrove::testing::UmaskForTest;

namespace {

// A file that can't be read gives an empty array, which fails the comparisons with real content
// below.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates and rewrites an existing file in place, so its inode and permissions stay. A short
// write counts as failure.
bool writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Uses lstat, so a link gives its own inode and not its target's. A path that can't be looked up
// gives 0.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// The number before the first dot decides: 43 and 44 take the older form, 45 and later ones here
// the module form. "46.alpha" shows that the rest may be text, and "x43.1" that the number has to
// come first.
TEST(GnomeExtensionForm, TheFormFollowsTheShellsMajorVersion)
{
    const std::pair<const char*, GnomeExtensionForm> cases[] = {
        {"43.9", GnomeExtensionForm::imports43}, {"44.2", GnomeExtensionForm::imports43},
        {"45.0", GnomeExtensionForm::modules45}, {"46.alpha", GnomeExtensionForm::modules45},
        {"49.1", GnomeExtensionForm::modules45}, {"42.5", GnomeExtensionForm::none},
        {"3.38.4", GnomeExtensionForm::none},    {"", GnomeExtensionForm::none},
        {"garbage", GnomeExtensionForm::none},   {"x43.1", GnomeExtensionForm::none},
    };
    for (const auto& [version, form] : cases)
        EXPECT_EQ(gnomeExtensionForm(QString::fromLatin1(version)), form) << version;
}

// The install tests pass extensions() explicitly, so the user's real folder is not touched. SetUp
// doesn't create it, which leaves that to the installer. `outside_` holds what planted links point
// to.
class GnomeExtensionInstall : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid() && outside_.isValid()); }

    QString extensions() const { return home_.filePath(QStringLiteral("gnome-shell/extensions")); }
    QString folder() const { return extensions() + u'/' + QLatin1String(kGnomeExtensionUuid); }
    QString file(const char* name) const { return folder() + u'/' + QLatin1String(name); }

    QTemporaryDir home_;
    QTemporaryDir outside_;
};

TEST_F(GnomeExtensionInstall, PutsEachFormWithItsMetadataIntoTheUsersFolder)
{
    // Fixes the umask, so that the 0644 checked below doesn't hang on the settings of whoever runs
    // the tests.
    UmaskForTest mask(022);
    struct Form {
        GnomeExtensionForm form;
        QStringList shells;
        const char* marks; // what only this form's code holds
    };
    const Form forms[] = {
        {GnomeExtensionForm::imports43, {QStringLiteral("43"), QStringLiteral("44")}, "imports.gi"},
        {GnomeExtensionForm::modules45,
         {QStringLiteral("45"), QStringLiteral("46"), QStringLiteral("47"), QStringLiteral("48"), QStringLiteral("49")},
         "export default class"},
    };
    // Both forms go into the same folder one after the other, so the second round also checks that
    // one form replaces the other.
    for (const Form& f : forms) {
        ASSERT_EQ(installGnomeExtension(extensions(), f.form), QString());
        const QJsonObject metadata = QJsonDocument::fromJson(readAll(file("metadata.json"))).object();
        EXPECT_EQ(metadata.value(QStringLiteral("uuid")).toString(), QLatin1String(kGnomeExtensionUuid));
        EXPECT_EQ(metadata.value(QStringLiteral("version")).toInt(), kGnomeExtensionVersion);
        QStringList shells;
        for (const QJsonValue& v : metadata.value(QStringLiteral("shell-version")).toArray()) shells << v.toString();
        EXPECT_EQ(shells, f.shells);
        const QByteArray code = readAll(file("extension.js"));
        EXPECT_TRUE(code.contains(f.marks));
        // The one logic, with the version it tells the app filled in.
        EXPECT_TRUE(code.contains("class DialKeys"));
        EXPECT_TRUE(code.contains(QStringLiteral("const kVersion = %1;").arg(kGnomeExtensionVersion).toUtf8()));
        // Any '@' in the installed script fails this, even one in a JavaScript comment.
        EXPECT_FALSE(code.contains('@'));
        for (const char* name : {"metadata.json", "extension.js"}) EXPECT_EQ(permissionsOf(file(name)), 0644) << name;
    }
    // The module form was installed last and is the one in place. The count of two shows that the
    // repeated installs left no temporary file.
    EXPECT_TRUE(readAll(file("extension.js")).contains("import {Extension} from"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 2);
}

TEST_F(GnomeExtensionInstall, LeavesWhatIsInPlaceAndReplacesAnOlderVersion)
{
    ASSERT_EQ(installGnomeExtension(extensions(), GnomeExtensionForm::imports43), QString());
    const QByteArray code = readAll(file("extension.js"));
    const QByteArray metadata = readAll(file("metadata.json"));
    // Equal content alone could not tell a skipped write from a repeated one. A file replaced by
    // renaming a new one over it would have another inode.
    const ino_t codeInode = inodeOf(file("extension.js"));
    const ino_t metadataInode = inodeOf(file("metadata.json"));

    // The same again writes nothing: the files are the ones that were there.
    ASSERT_EQ(installGnomeExtension(extensions(), GnomeExtensionForm::imports43), QString());
    EXPECT_EQ(inodeOf(file("extension.js")), codeInode);
    EXPECT_EQ(inodeOf(file("metadata.json")), metadataInode);

    // An earlier version of ours, left with the user's mode.
    ASSERT_TRUE(writeAll(file("metadata.json"), QByteArray(metadata).replace("\"version\": 1", "\"version\": 0")));
    ASSERT_TRUE(writeAll(file("extension.js"), "// version 0\n"));
    // Mode 0600, while 0644 is expected after the install: the new file must not take over the
    // permissions of the old one.
    ASSERT_TRUE(QFile::setPermissions(file("extension.js"), QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_EQ(installGnomeExtension(extensions(), GnomeExtensionForm::imports43), QString());
    EXPECT_EQ(readAll(file("extension.js")), code);
    EXPECT_EQ(readAll(file("metadata.json")), metadata);
    EXPECT_EQ(permissionsOf(file("extension.js")), 0644);
}

TEST_F(GnomeExtensionInstall, WritesThroughNoLinkPlantedInTheFolder)
{
    const QString target = outside_.filePath(QStringLiteral("precious"));
    ASSERT_TRUE(writeAll(target, "mine\n"));
    ASSERT_TRUE(QDir().mkpath(extensions()));

    // The extension's folder a link to a folder elsewhere.
    ASSERT_TRUE(QFile::link(outside_.path(), folder()));
    // The folder is refused as a whole. Following the link would have put both files into
    // `outside_`.
    QString why = installGnomeExtension(extensions(), GnomeExtensionForm::imports43);
    EXPECT_TRUE(why.contains(QStringLiteral("symbolic link"))) << why.toStdString();
    EXPECT_FALSE(QFile::exists(outside_.filePath(QStringLiteral("metadata.json"))));
    EXPECT_FALSE(QFile::exists(outside_.filePath(QStringLiteral("extension.js"))));

    // A file of it a link to a file elsewhere, dangling or not.
    ASSERT_TRUE(QFile::remove(folder()));
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_TRUE(QFile::link(target, file("extension.js")));
    ASSERT_TRUE(QFile::link(outside_.filePath(QStringLiteral("none")), file("metadata.json")));
    // Writing through the first link would overwrite "precious", and through the dangling one
    // would create "none". The install gives a reason instead and leaves the link to extension.js
    // as it is.
    why = installGnomeExtension(extensions(), GnomeExtensionForm::modules45);
    EXPECT_TRUE(why.contains(QStringLiteral("symbolic link"))) << why.toStdString();
    EXPECT_EQ(readAll(target), "mine\n");
    EXPECT_FALSE(QFile::exists(outside_.filePath(QStringLiteral("none"))));
    EXPECT_TRUE(QFileInfo(file("extension.js")).isSymLink());
}

TEST_F(GnomeExtensionInstall, SaysWhyWhenTheFolderCantBeWritten)
{
    // A file where a folder must be, which no user, root included, can write into.
    ASSERT_TRUE(writeAll(home_.filePath(QStringLiteral("gnome-shell")), "a file\n"));
    EXPECT_FALSE(installGnomeExtension(extensions(), GnomeExtensionForm::imports43).isEmpty());
    ASSERT_TRUE(QFile::remove(home_.filePath(QStringLiteral("gnome-shell"))));
    ASSERT_TRUE(QDir().mkpath(extensions()));
    ASSERT_TRUE(writeAll(folder(), "a file\n"));
    EXPECT_TRUE(
        installGnomeExtension(extensions(), GnomeExtensionForm::imports43).contains(QStringLiteral("not a folder")));
    ASSERT_TRUE(QFile::remove(folder()));

    // With no form for the shell there is nothing to install: a reason comes back and the folder
    // is not created.
    EXPECT_FALSE(installGnomeExtension(extensions(), GnomeExtensionForm::none).isEmpty());
    EXPECT_FALSE(QFile::exists(folder()));

    // A folder without write permission, where the permission counts.
    if (::geteuid() != 0) {
        // Root passes over permission bits, so this part runs for other users alone. The write
        // permission is given back afterwards.
        ASSERT_TRUE(QFile::setPermissions(extensions(), QFile::ReadOwner | QFile::ExeOwner));
        EXPECT_FALSE(installGnomeExtension(extensions(), GnomeExtensionForm::imports43).isEmpty());
        QFile::setPermissions(extensions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST(GnomeExtensionFolder, TheDefaultFolderIsUnderTheUsersDataHome)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/kestrove-data-home");
    // An EXPECT and not an ASSERT, so that a failure still reaches the lines that restore the
    // variable. A null saved value means it was not set.
    EXPECT_EQ(gnomeExtensionsFolder(), QStringLiteral("/tmp/kestrove-data-home/gnome-shell/extensions"));
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

// GNOME Shell's extensions service as far as the app asks it.
class FakeShellExtensions final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.Extensions")
    Q_PROPERTY(QString ShellVersion READ shellVersion)
public:
    QString shellVersion() const { return version; }

    QString version = QStringLiteral("43.9");
    QVariantMap info;

public Q_SLOTS:
    // An extension the shell doesn't know gets an empty map and no D-Bus error, which the client
    // has to read as missing.
    QVariantMap GetExtensionInfo(const QString& uuid)
    {
        return uuid == QLatin1String(kGnomeExtensionUuid) ? info : QVariantMap();
    }

Q_SIGNALS:
    void ExtensionStateChanged(const QString& uuid, const QVariantMap& state);
};

// Two connections make the calls and signals really cross the bus. `bus_` is declared first and so
// destroyed last, after the connections that use it.
class GnomeShellStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_RUNNING(bus_);
        shellBus_ = bus_.connect();
        appBus_ = bus_.connect();
        ASSERT_TRUE(shellBus_.isConnected() && appBus_.isConnected());
        ASSERT_TRUE(serve(shellBus_));
    }

    // The object is registered before the name, so a client that sees the name appear can already
    // call it. False if either step fails.
    bool serve(QDBusConnection& bus)
    {
        return bus.registerObject(QStringLiteral("/org/gnome/Shell"), &shell_,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                      QDBusConnection::ExportAllProperties) &&
               bus.registerService(QStringLiteral("org.gnome.Shell"));
    }

    // Turns the asynchronous status() into a plain call by running the event loop for up to seven
    // seconds. `early` catches a callback made before status() has returned. No answer gives an
    // empty optional, which callers must test first.
    std::optional<GnomeExtensionStatus> ask(GnomeShellExtensions& extensions)
    {
        std::optional<GnomeExtensionStatus> answer;
        bool early = true;
        extensions.status([&](const GnomeExtensionStatus& s) {
            EXPECT_FALSE(early);
            answer = s;
        });
        early = false;
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 7000));
        return answer;
    }

    PrivateBus bus_;
    // QDBusConnection has no default constructor, so both get a value here that SetUp replaces.
    QDBusConnection shellBus_{QString()};
    QDBusConnection appBus_{QString()};
    FakeShellExtensions shell_;
};

TEST_F(GnomeShellStatus, ReadsTheExtensionsStateAndVersion)
{
    const auto extensions = gnomeShellExtensions(appBus_);
    using State = GnomeExtensionStatus::State;
    struct Case {
        QVariantMap info;
        State state;
        int version;
        const char* error;
    };
    // State and version go out as doubles, so the client has to turn 1.0 into the whole number 1.
    const auto info = [](double state, double version, const char* error = "") {
        return QVariantMap{{QStringLiteral("uuid"), QString::fromLatin1(kGnomeExtensionUuid)},
                           {QStringLiteral("state"), state},
                           {QStringLiteral("version"), version},
                           {QStringLiteral("error"), QString::fromLatin1(error)}};
    };
    // An empty map is `missing`, and both 2 and 6 count as disabled. State 5 falls to `other` but
    // keeps its version 2. Without a version the number is 0 and the state still counts.
    const Case cases[] = {
        {{}, State::missing, 0, ""},
        {info(1, 1), State::enabled, 1, ""},
        {info(2, 1), State::disabled, 1, ""},
        {info(6, 1), State::disabled, 1, ""},
        {info(3, 1, "TypeError: x is undefined"), State::error, 1, "TypeError: x is undefined"},
        {info(4, 0), State::outOfDate, 0, ""},
        {info(5, 2), State::other, 2, ""},
        // A metadata without a version.
        {QVariantMap{{QStringLiteral("state"), 1.0}}, State::enabled, 0, ""},
    };
    // One client serves all the cases, so an answer kept from the case before would fail the next.
    for (const Case& c : cases) {
        shell_.info = c.info;
        const auto status = ask(*extensions);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->shellVersion, QStringLiteral("43.9"));
        EXPECT_EQ(status->state, c.state) << c.info.value(QStringLiteral("state")).toDouble();
        EXPECT_EQ(status->version, c.version);
        EXPECT_EQ(status->error, QLatin1String(c.error));
    }
}

TEST_F(GnomeShellStatus, SignalsOurExtensionsChangesAndAShellRestart)
{
    const auto extensions = gnomeShellExtensions(appBus_);
    QSignalSpy changed(extensions.get(), &GnomeShellExtensions::changed);

    // The other extension's signal goes first on the same connection, so it arrives before ours.
    // Had it counted, the total would be 2. The extra 200 ms give a surplus signal time to arrive.
    Q_EMIT shell_.ExtensionStateChanged(QStringLiteral("other@example.org"), {{QStringLiteral("state"), 1.0}});
    Q_EMIT shell_.ExtensionStateChanged(QString::fromLatin1(kGnomeExtensionUuid), {{QStringLiteral("state"), 2.0}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 1);

    // The shell goes and another takes its place.
    changed.clear();
    // Giving up the name stands for the shell's exit, and the client must report that as a change
    // too.
    shellBus_.unregisterService(QStringLiteral("org.gnome.Shell"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 5000));
    // With no shell to ask, the callback still comes. The state is `other` with an error, not
    // `missing`, because nobody has said that the extension isn't installed.
    const auto gone = ask(*extensions);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->state, GnomeExtensionStatus::State::other);
    EXPECT_FALSE(gone->error.isEmpty());
    EXPECT_TRUE(gone->shellVersion.isEmpty());

    changed.clear();
    // The new shell comes on a connection of its own, as a restarted process would. Its version
    // and info are set before serve() takes the name, so a client that asks at once gets the new
    // values.
    QDBusConnection restarted = bus_.connect();
    shell_.version = QStringLiteral("43.10");
    shell_.info = {{QStringLiteral("state"), 1.0}, {QStringLiteral("version"), 1.0}};
    shellBus_.unregisterObject(QStringLiteral("/org/gnome/Shell"));
    ASSERT_TRUE(serve(restarted));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 5000));
    const auto back = ask(*extensions);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state, GnomeExtensionStatus::State::enabled);
    // The version must be the new shell's 43.10 and not the 43.9 served before the restart.
    EXPECT_EQ(back->shellVersion, QStringLiteral("43.10"));
}

#include "GnomeExtensionTest.moc"
