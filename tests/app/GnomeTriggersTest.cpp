// The app's side of its GNOME Shell extension: it puts the extension in place when the shell
// doesn't know it, tells the user the one step that is theirs, says what keeps a failing or
// stale extension from firing the dials, gives the extension the keys of the settings, and
// lets a dial go when the extension stops.

#include "app/CompositorTriggers.h"

#include "card/CardView.h"
#include "core/Texts.h"

#include "support/English.h"

#include "support/TestServers.h"
#include "support/WindowShots.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

using namespace kestrove;
using kestrove::testing::PrivateBus;
using State = platform::GnomeExtensionStatus::State;

namespace {

// GNOME Shell's extensions service as the app sees it, saying what the test sets.
class FakeShell final : public platform::GnomeShellExtensions {
public:
    // The fake keeps a reference to the fixture's `now` instead of a copy, so a test changes the
    // next answer just by assigning to `now`. The fixture member outlives the fake, which is
    // destroyed with the triggers at the end of each test body.
    explicit FakeShell(platform::GnomeExtensionStatus& now) : now_(now) {}
    void status(std::function<void(const platform::GnomeExtensionStatus&)> done) override
    {
        // The question is counted at once, but the answer comes from a zero timer, so it arrives
        // only when the event loop runs, and it carries `now` as it stands at that moment. With
        // `this` as the timer's context, an answer still waiting is dropped if the fake is
        // destroyed first.
        ++asked;
        QTimer::singleShot(0, this, [this, done] { done(now_); });
    }
    int asked = 0;

private:
    platform::GnomeExtensionStatus& now_;
};

// Builds an answer of the shell, by default from a shell 43.9 running this build's extension. A
// missing extension gets version 0 whatever is passed, since nothing is there to have one.
platform::GnomeExtensionStatus status(State state, const char* shell = "43.9",
                                      int version = platform::kGnomeExtensionVersion)
{
    platform::GnomeExtensionStatus s;
    s.state = state;
    s.shellVersion = QString::fromLatin1(shell);
    s.version = state == State::missing ? 0 : version;
    return s;
}

class GnomeTriggers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare card titles with their English text, so the language is set before
        // each one.
        setTurkishUI(false);
        REQUIRE_RUNNING(bus_);
        ASSERT_TRUE(home_.isValid());
        // Two separate connections to the private bus: the triggers serve on the first, and `call`
        // plays the extension on the second.
        server_ = bus_.connect();
        client_ = bus_.connect();
    }

    std::unique_ptr<CompositorTriggers> make()
    {
        // Ownership of the fake moves into the triggers, so `shell` is a borrowed pointer: it is
        // good only while the returned object lives, and the next `make` points it at a new fake
        // whose count starts at 0.
        auto fake = std::make_unique<FakeShell>(now);
        shell = fake.get();
        auto triggers =
            std::make_unique<CompositorTriggers>(std::move(fake), [this](const CardContent& c) { cards.push_back(c); });
        // Set before any test calls `start`, so that files put in place land under the temporary
        // home and not in the user's own extensions folder.
        triggers->setExtensionsFolder(extensions());
        return triggers;
    }

    QString extensions() const { return home_.filePath(QStringLiteral("extensions")); }
    QString installed(const char* file) const
    {
        return QDir(extensions())
            .filePath(QString::fromLatin1(platform::kGnomeExtensionUuid) + u'/' + QString::fromLatin1(file));
    }

    // Waits until the shell has been asked `times` times in all and its answer is in.
    void answered(int times)
    {
        // An assertion that fails here leaves only this helper, which is why the tests wrap the
        // call in ASSERT_NO_FATAL_FAILURE. The count includes every question since `make`, so a
        // test passes 1, then 2, not the number of new ones.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell->asked >= times; }, 3000));
        // The count goes up before the answer is delivered; this lets the loop run the fake's
        // timer and whatever the answer sets off.
        QTest::qWait(50);
    }

    void call(const char* method, const QVariantList& arguments = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QString::fromLatin1(platform::kTriggerBusName), QString::fromLatin1(platform::kTriggerObjectPath),
            QString::fromLatin1(platform::kTriggerInterface), QString::fromLatin1(method));
        m.setArguments(arguments);
        // The service answers on this thread: the call must not block it.
        QDBusPendingCall pending = client_.asyncCall(m, 5000);
        // The wait is longer than the call's own 5000 ms limit, so a call nobody answers ends as
        // an error reply, and the check below prints its message.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
        reply_ = pending.reply();
        ASSERT_NE(reply_.type(), QDBusMessage::ErrorMessage) << reply_.errorMessage().toStdString();
    }

    PrivateBus bus_;
    QTemporaryDir home_;
    // Connections without a name are not connected; they only hold the place until SetUp assigns
    // the real ones. Being declared after `bus_`, they are destroyed before it.
    QDBusConnection server_{QString()};
    QDBusConnection client_{QString()};
    QDBusMessage reply_;
    platform::GnomeExtensionStatus now;
    FakeShell* shell = nullptr;
    std::vector<CardContent> cards;
};

} // namespace

TEST_F(GnomeTriggers, EachStateOfTheExtensionSaysWhatToDoAndMissingOnesArePutInPlace)
{
    struct Case {
        platform::GnomeExtensionStatus status;
        const char* card; // none: all is well
        bool installs;
    };
    // The state alone doesn't decide: a missing extension is installed on shell 43.9 but not on
    // 42.5, which gets a card of its own. An enabled one is replaced on disk when its version
    // differs, here by being one higher.
    const std::vector<Case> cases{
        {status(State::missing), "Turn on Kestrove's extension for GNOME", true},
        {status(State::disabled), "Kestrove's extension for GNOME is off", false},
        {status(State::enabled, "46.2"), nullptr, false},
        {status(State::enabled, "43.9", platform::kGnomeExtensionVersion + 1),
         "Another version of Kestrove's extension is running in GNOME", true},
        {status(State::error), "GNOME couldn't start Kestrove's extension", false},
        {status(State::outOfDate, "50.1"), "GNOME says Kestrove's extension is not made for this version", false},
        {status(State::missing, "42.5"), "This version of GNOME can't run Kestrove's extension", false},
        // No answer (the shell restarting): nothing to say yet.
        {status(State::other, ""), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card ? c.card : "no card");
        cards.clear();
        // Each case starts with no folder; otherwise the files installed by the first case would
        // still be there for the second, which expects none.
        QDir(extensions()).removeRecursively();
        now = c.status;
        auto triggers = make();
        triggers->start(server_, uint(::getuid()), Prefs{});
        ASSERT_TRUE(triggers->service().running());
        ASSERT_NO_FATAL_FAILURE(answered(1));
        if (c.card) {
            ASSERT_EQ(cards.size(), 1u);
            EXPECT_EQ(cards[0].title, QString::fromUtf8(c.card));
            EXPECT_TRUE(cards[0].isError);
            EXPECT_FALSE(cards[0].detail.isEmpty());
        } else {
            EXPECT_TRUE(cards.empty()) << cards.front().title.toStdString();
        }
        // Both files are checked in both directions: present where the case installs, absent where
        // it must leave the disk alone.
        EXPECT_EQ(QFile::exists(installed("metadata.json")), c.installs);
        EXPECT_EQ(QFile::exists(installed("extension.js")), c.installs);
    }
}

TEST_F(GnomeTriggers, TheOffCardNamesTheCommandThatTurnsItOn)
{
    now = status(State::disabled);
    auto triggers = make();
    triggers->start(server_, uint(::getuid()), Prefs{});
    ASSERT_NO_FATAL_FAILURE(answered(1));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_TRUE(cards[0].detail.contains(QStringLiteral("gnome-extensions enable dial@kestrove.org")))
        << cards[0].detail.toStdString();
}

TEST_F(GnomeTriggers, AFolderThatCantBeWrittenSaysSo)
{
    // A file where the extensions folder should be.
    QFile blocker(extensions());
    // A plain file at that path stops a folder from being made there even when the tests run as
    // root, which taking away write permission would not.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    now = status(State::missing);
    auto triggers = make();
    triggers->start(server_, uint(::getuid()), Prefs{});
    ASSERT_NO_FATAL_FAILURE(answered(1));
    // One card in all: the failure replaces the usual request to turn the extension on, which
    // would be of no use without its files.
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].title, QStringLiteral("Kestrove couldn't put its extension for GNOME in place"));
}

TEST_F(GnomeTriggers, TheExtensionGetsTheKeysOfTheSettingsAsGnomeWritesThem)
{
    now = status(State::enabled);
    auto triggers = make();
    Prefs prefs;
    triggers->start(server_, uint(::getuid()), prefs);
    ASSERT_NO_FATAL_FAILURE(call("Keys"));
    // The reply has two places, the dial's key first. Below, the shift setting turns `<Alt>z` into
    // `<Shift><Alt>z`, and switching the quick keys off empties the second place without removing
    // it.
    EXPECT_EQ(reply_.arguments(), (QVariantList{QStringLiteral("<Alt>z"), QStringLiteral("<Alt><Super>x")}));

    prefs.fileKey = FileKey::shift;
    prefs.quickKeys = QuickKeys::off;
    // New settings are taken up by the running service; the next `Keys` call must return them
    // without another `start`.
    triggers->follow(prefs);
    ASSERT_NO_FATAL_FAILURE(call("Keys"));
    EXPECT_EQ(reply_.arguments(), (QVariantList{QStringLiteral("<Shift><Alt>z"), QString()}));
}

TEST_F(GnomeTriggers, AnExtensionThatStopsLetsTheDialGoAndSaysSoOnce)
{
    now = status(State::enabled);
    auto triggers = make();
    // Connected before `start`, so a stop wrongly reported while starting would be counted too.
    QSignalSpy stopped(triggers.get(), &CompositorTriggers::extensionStopped);
    triggers->start(server_, uint(::getuid()), Prefs{});
    ASSERT_NO_FATAL_FAILURE(answered(1));
    EXPECT_TRUE(cards.empty());

    // Turned off mid-drag: the dial goes, a card says why.
    now = status(State::disabled);
    // The signal carries no state; it makes the triggers ask again, so `now` has to be set before
    // it is emitted.
    Q_EMIT shell->changed();
    ASSERT_NO_FATAL_FAILURE(answered(2));
    EXPECT_EQ(stopped.size(), 1);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].title, QStringLiteral("Kestrove's extension for GNOME is off"));

    // On, then off again: the dial goes again, the card is not repeated.
    now = status(State::enabled);
    Q_EMIT shell->changed();
    // The answer must be in before `now` changes again: the fake reads it late, so without this
    // wait both questions would be answered with disabled and the second stop would never be seen.
    ASSERT_NO_FATAL_FAILURE(answered(3));
    now = status(State::disabled);
    Q_EMIT shell->changed();
    ASSERT_NO_FATAL_FAILURE(answered(4));
    EXPECT_EQ(stopped.size(), 2);
    EXPECT_EQ(cards.size(), 1u);
}

TEST_F(GnomeTriggers, AnExtensionOfAnotherVersionSayingReadyIsCheckedAgain)
{
    now = status(State::enabled);
    auto triggers = make();
    triggers->start(server_, uint(::getuid()), Prefs{});
    ASSERT_NO_FATAL_FAILURE(answered(1));
    // This build's extension: nothing more to ask.
    ASSERT_NO_FATAL_FAILURE(call("Ready", {platform::kGnomeExtensionVersion}));
    // That something doesn't happen can't be waited for, so the loop gets a fixed time in which a
    // second question would show up.
    QTest::qWait(100);
    EXPECT_EQ(shell->asked, 1);
    EXPECT_TRUE(cards.empty());

    // The shell's answer changes along with the `Ready` call, because the call leads to a new
    // question, and the card is looked for once that answer is in.
    now = status(State::enabled, "43.9", platform::kGnomeExtensionVersion + 1);
    ASSERT_NO_FATAL_FAILURE(call("Ready", {platform::kGnomeExtensionVersion + 1}));
    ASSERT_NO_FATAL_FAILURE(answered(2));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].title, QStringLiteral("Another version of Kestrove's extension is running in GNOME"));
    EXPECT_TRUE(QFile::exists(installed("extension.js"))) << "this build's files wait for the next login";
}

// Needs neither the bus nor the fake shell: the cards are built straight from a status and drawn,
// once per language.
class GnomeCards : public kestrove::testing::InEachLanguage {};

// What the cards say is the user's only way to learn what to do: every word of it is drawn, the
// command to copy among it, none cut off.
TEST_P(GnomeCards, EveryCardIsDrawnWhole)
{
    // One status for each different card of the table above; those that give no card are left out.
    const std::vector<platform::GnomeExtensionStatus> statuses{
        status(State::missing),
        status(State::disabled),
        status(State::error),
        status(State::outOfDate, "50.1"),
        status(State::enabled, "43.9", platform::kGnomeExtensionVersion + 1),
        status(State::missing, "42.5"),
    };
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const std::optional<CardContent> card = gnomeExtensionCard(statuses[i]);
        ASSERT_TRUE(card);
        SCOPED_TRACE(card->title.toStdString());
        CardView view;
        view.setContent(*card);
        // The drawn lines are joined with spaces and both sides simplified, so where a line wraps
        // makes no difference, while a word lost or shortened does.
        EXPECT_EQ(view.titleLines().join(u' ').simplified().toStdString(), card->title.simplified().toStdString());
        EXPECT_EQ(view.detailLines().join(u' ').simplified().toStdString(), card->detail.simplified().toStdString());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        kestrove::testing::pictureOf(view, QStringLiteral("gnome-extension-card-%1").arg(i + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, GnomeCards, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& language) {
                             // The name becomes the last part of the test's name in place of the
                             // parameter's index.
                             return language.param ? "Turkish" : "English";
                         });
