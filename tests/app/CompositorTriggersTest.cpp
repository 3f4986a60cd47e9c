/*
 * Drives CompositorTriggers over a private bus with a fake in place of KWin's scripting, and
 * checks when the script is loaded and unloaded and when a card is shown. A test builds the object
 * with make(), calls start() on one connection, then plays KWin's two answers by hand: the load's
 * callback, and a Ready call from a second connection. These may come in either order. The fake
 * and the card callback write into the fixture, so the records outlive the script, which the
 * triggers own. A missing card is checked after a wait longer than the shortened ready timeout.
 */
#include "app/CompositorTriggers.h"

#include "core/Texts.h"

#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

using namespace kestrove;
using kestrove::testing::PrivateBus;

namespace {

// KWin's scripting as the app sees it, answering when the test says.
class FakeScript final : public platform::DialKeysScript {
public:
    // One recorded load. The callback is kept rather than called, so a test picks the moment and
    // the outcome: an empty string for a script that runs, a text for a failure.
    struct Load {
        platform::KWinShortcuts shortcuts;
        std::function<void(const QString&)> done;
    };
    std::vector<Load>* loads;
    int* unloads;
    FakeScript(std::vector<Load>& l, int& u) : loads(&l), unloads(&u) {}
    void load(const platform::KWinShortcuts& shortcuts, std::function<void(const QString&)> done) override
    {
        loads->push_back({shortcuts, std::move(done)});
    }
    void unload() override { ++*unloads; }
};

class CompositorTriggersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare card titles in English.
        setTurkishUI(false);
        REQUIRE_RUNNING(bus_);
        // One connection serves and the other calls, so a Ready travels through the bus as a real
        // caller's would.
        server_ = bus_.connect();
        client_ = bus_.connect();
    }

    std::unique_ptr<CompositorTriggers> make(bool kwin)
    {
        // A null script stands for a session without KWin's scripting; only the service is left to
        // run.
        auto script = kwin ? std::make_unique<FakeScript>(loads, unloads) : nullptr;
        auto triggers = std::make_unique<CompositorTriggers>(std::move(script),
                                                             [this](const CardContent& c) { cards.push_back(c); });
        // Tests that expect no card must wait longer than this: the waits below are 200 to 400 ms.
        triggers->setReadyTimeout(150);
        return triggers;
    }

public:
    // What the script calls when it starts, through the bus as KWin sends it.
    void ready(int version)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QString::fromLatin1(platform::kTriggerBusName), QString::fromLatin1(platform::kTriggerObjectPath),
            QString::fromLatin1(platform::kTriggerInterface), QStringLiteral("Ready"));
        m << version;
        // The service answers in this same thread, so the call is asynchronous and the event loop
        // runs until the reply is in. A blocking call would hold up its own answer.
        QDBusPendingCall pending = client_.asyncCall(m, 5000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
        ASSERT_FALSE(pending.isError()) << pending.error().message().toStdString();
    }

protected:
    PrivateBus bus_;
    // QDBusConnection has no default constructor; these are unconnected until SetUp replaces them.
    QDBusConnection server_{QString()};
    QDBusConnection client_{QString()};
    std::vector<FakeScript::Load> loads;
    int unloads = 0;
    std::vector<CardContent> cards;
};

} // namespace

TEST_F(CompositorTriggersTest, KeepsKWinsScriptToTheChordsTheSettingsHoldAndTakesItOutAtQuit)
{
    auto triggers = make(true);
    Prefs prefs;
    triggers->start(server_, uint(::getuid()), prefs);
    ASSERT_EQ(loads.size(), 1u);
    // With default settings the first chord is the file dial's and the second the quick dial's.
    EXPECT_EQ(loads[0].shortcuts, (platform::KWinShortcuts{QStringLiteral("Alt+Z"), QStringLiteral("Meta+Alt+X")}));
    // The script's word arrives before KWin's answer that it ran it: no card for a script that
    // never started.
    ready(platform::kKWinScriptVersion);
    loads[0].done(QString());
    QTest::qWait(400);
    EXPECT_TRUE(cards.empty()) << cards.front().title.toStdString();

    // A setting that has no part in the chords must not cause a reload.
    prefs.accent = QStringLiteral("#00AA00");
    triggers->follow(prefs);
    EXPECT_EQ(loads.size(), 1u) << "the chords did not change";
    prefs.fileKey = FileKey::shift;
    prefs.quickKeys = QuickKeys::off;
    triggers->follow(prefs);
    ASSERT_EQ(loads.size(), 2u);
    // The file key's change adds Shift to the first chord; quick keys switched off leave the
    // second chord empty.
    EXPECT_EQ(loads[1].shortcuts, (platform::KWinShortcuts{QStringLiteral("Alt+Shift+Z"), QString()}));
    loads[1].done(QString());
    ready(platform::kKWinScriptVersion);
    QTest::qWait(300);
    EXPECT_TRUE(cards.empty());

    triggers->stop();
    EXPECT_EQ(unloads, 1);
    // The destructor must notice that stop() has already run, or the script would be unloaded
    // twice.
    triggers.reset();
    EXPECT_EQ(unloads, 1) << "stopped once is enough";
}

TEST_F(CompositorTriggersTest, AScriptThatFailsNeverStartsOrIsAnotherVersionShowsOneCard)
{
    struct Case {
        std::function<void(CompositorTriggersTest&, FakeScript::Load&)> happen;
        const char* title;
    };
    // Three ways to fail: the load reports an error; it succeeds but no Ready follows, so the 150
    // ms timeout runs out; or Ready arrives with a version one higher than expected.
    const std::vector<Case> cases{
        {[](CompositorTriggersTest&, FakeScript::Load& l) {
             l.done(QStringLiteral("KWin's scripting did not answer"));
         },
         "KDE Plasma didn't take Kestrove's dial keys"},
        {[](CompositorTriggersTest&, FakeScript::Load& l) { l.done(QString()); },
         "KDE Plasma didn't start Kestrove's dial keys"},
        {[](CompositorTriggersTest& t, FakeScript::Load& l) {
             l.done(QString());
             // Called through a reference to the fixture's base class, which is why ready() has to
             // be public there.
             t.ready(platform::kKWinScriptVersion + 1);
         },
         "Another version of Kestrove's dial keys is running in KDE Plasma"},
    };
    for (const Case& c : cases) {
        loads.clear();
        cards.clear();
        // A new object for each case, as it remembers having shown a card; the fixture's records
        // are shared and are cleared by hand above.
        auto triggers = make(true);
        Prefs prefs;
        triggers->start(server_, uint(::getuid()), prefs);
        ASSERT_EQ(loads.size(), 1u);
        c.happen(*this, loads[0]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cards.empty(); }, 2000)) << c.title;
        EXPECT_EQ(cards[0].title, QString::fromUtf8(c.title));
        EXPECT_TRUE(cards[0].isError);
        EXPECT_FALSE(cards[0].detail.isEmpty());
        // The same trouble again (the keys changed meanwhile) is not a second card.
        prefs.fileKey = FileKey::control;
        triggers->follow(prefs);
        ASSERT_EQ(loads.size(), 2u);
        // A plain load error this time, whatever the first trouble was; even a different failure
        // adds no second card.
        loads[1].done(QStringLiteral("again"));
        QTest::qWait(300);
        EXPECT_EQ(cards.size(), 1u) << c.title;
    }
}

TEST_F(CompositorTriggersTest, WithoutAScriptOnlyTheServiceRuns)
{
    auto triggers = make(false);
    std::vector<platform::DialTrigger> seen;
    QObject::connect(&triggers->service(), &platform::DialTriggerService::triggered,
                     [&](const platform::DialTrigger& t) { seen.push_back(t); });
    triggers->start(server_, uint(::getuid()), Prefs{});
    ASSERT_TRUE(triggers->service().running());
    QDBusMessage m = QDBusMessage::createMethodCall(
        QString::fromLatin1(platform::kTriggerBusName), QString::fromLatin1(platform::kTriggerObjectPath),
        QString::fromLatin1(platform::kTriggerInterface), QStringLiteral("Open"));
    m << QStringLiteral("tools");
    QDBusPendingCall pending = client_.asyncCall(m, 5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dial, platform::DialTrigger::Dial::tools);
    // A Ready from some script is nothing to this session.
    ready(platform::kKWinScriptVersion + 1);
    // Longer than the 150 ms timeout, so it rules out both the card for a wrong version and the
    // one for a script that didn't start.
    QTest::qWait(200);
    EXPECT_TRUE(cards.empty());
    triggers->stop();
    EXPECT_FALSE(triggers->service().running());
}

TEST_F(CompositorTriggersTest, PutsNoScriptInPlaceWhenAnotherProgramHoldsTheName)
{
    // The name must be taken before start(), which then can't register it and leaves the service
    // stopped. Neither start() nor a later change of the chords may load a script after that.
    QDBusConnection other = bus_.connect();
    ASSERT_TRUE(other.registerService(QString::fromLatin1(platform::kTriggerBusName)));
    auto triggers = make(true);
    triggers->start(server_, uint(::getuid()), Prefs{});
    EXPECT_FALSE(triggers->service().running());
    Prefs changed;
    changed.fileKey = FileKey::control;
    triggers->follow(changed);
    // Its chords would call whoever holds the name.
    EXPECT_TRUE(loads.empty());
}
