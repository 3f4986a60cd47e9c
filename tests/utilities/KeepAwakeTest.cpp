/*
 * Tests keep awake against a fake inhibitor, which holds each request until it is answered, so the
 * time between asking and getting a token can be stretched. A start queues a callback, the answer
 * passes it a token or a refusal, and a stop hands the token back. The tests compare four views of
 * this: the tokens still held, the answers to the caller, the number of change signals and the
 * status text. The interface language is global, so tests that change it set it back.
 */
#include "utilities/KeepAwake.h"

#include "core/Texts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace kestrove;
using Token = platform::IdleInhibitor::Token;

namespace {

// An inhibitor whose answers the test gives by hand, so that overtaken starts can be staged.
struct FakeInhibitor final : platform::IdleInhibitor {
    // Requests not yet answered, oldest first.
    std::deque<Done> pending;
    // Tokens given out and not yet released. More than one entry means that an inhibition has
    // leaked.
    std::set<Token> held;
    Token next = 1;
    bool refuse = false;
    // When false, nothing is answered until the test calls answer() itself.
    bool autoAnswer = true;

    void inhibit(const QString&, const QString&, Done done) override
    {
        pending.push_back(std::move(done));
        // Queued rather than called directly, so start() returns before its answer arrives, as
        // with a service on the desktop.
        if (autoAnswer)
            QMetaObject::invokeMethod(
                qApp, [this] { answer(); }, Qt::QueuedConnection);
    }
    void release(Token token) override { held.erase(token); }

    void answer()
    {
        if (pending.empty()) return;
        // Taken off the queue before it is called, so a callback that asks for a new inhibition
        // finds the queue in order.
        Done done = std::move(pending.front());
        pending.pop_front();
        if (refuse) {
            done(std::nullopt);
            return;
        }
        // The token has to be in the set before the callback runs. A callback for an overtaken
        // start may release it at once, and inserting it afterwards would leave it held for good.
        held.insert(next);
        done(next++);
    }
};

struct KeepAwakeWithFakeInhibitor : ::testing::Test {
    // Owned by the KeepAwake below; this plain pointer is for looking inside. It must be declared
    // first, because the next member is built from it.
    FakeInhibitor* fake = new FakeInhibitor;
    KeepAwake awake{std::unique_ptr<platform::IdleInhibitor>(fake)};
    int changes = 0;
    std::vector<bool> answers;

    void SetUp() override
    {
        setTurkishUI(false);
        QObject::connect(&awake, &KeepAwake::changed, &awake, [this] { ++changes; });
    }
    void TearDown() override { setTurkishUI(false); }

    KeepAwake::Done record()
    {
        return [this](bool ok) { answers.push_back(ok); };
    }
    // Runs the event loop until every queued answer has been delivered.
    static void settle()
    {
        // The second pass is there for events that were queued while the first one ran.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(KeepAwakeWithFakeInhibitor, StartHoldsOneInhibitionAndStopReleasesIt)
{
    awake.start(std::nullopt, false, record());
    EXPECT_FALSE(awake.isOn()) << "on only once the desktop has answered";
    settle();
    EXPECT_TRUE(awake.isOn());
    EXPECT_EQ(fake->held.size(), 1u);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(awake.statusText(), "Awake until you turn it off");

    awake.stop();
    EXPECT_FALSE(awake.isOn());
    EXPECT_TRUE(fake->held.empty());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(awake.statusText(), "Keep awake is off");

    awake.stop();
    EXPECT_EQ(changes, 2) << "stop while off tells nobody";
}

TEST_F(KeepAwakeWithFakeInhibitor, RestartReplacesTheInhibitionAndTheEndTime)
{
    // The first period is the longer one, so an end time left over from it would fail the
    // comparison below: 3 hours against 1.
    awake.start(3.0, false);
    settle();
    const QDateTime firstEnd = *awake.until();
    awake.start(1.0, false);
    settle();
    ASSERT_TRUE(awake.until());
    EXPECT_LT(*awake.until(), firstEnd);
    EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(*awake.until())), 3600.0, 2.0);
    EXPECT_EQ(fake->held.size(), 1u) << "the old inhibition is released before a new one is taken";
    EXPECT_EQ(changes, 3) << "on, then off and on again";
}

TEST_F(KeepAwakeWithFakeInhibitor, LidClosedModeReplacesSilentlyAndWinsTheStatusText)
{
    awake.start(1.0, false);
    settle();
    // Counting starts afresh, so the single change expected below belongs to the switch alone. An
    // ordinary restart would count two, off and on.
    changes = 0;
    awake.start(std::nullopt, true);
    settle();
    EXPECT_EQ(changes, 1) << "the intermediate off is not announced";
    EXPECT_TRUE(awake.lidToo());
    EXPECT_EQ(awake.statusText(), "Awake, even with the lid closed");
    awake.stop();
    EXPECT_TRUE(awake.lidToo()) << "kept after stop";
    EXPECT_EQ(awake.statusText(), "Keep awake is off");
}

TEST_F(KeepAwakeWithFakeInhibitor, TimedPeriodEndsByItself)
{
    // Periods are given in hours, so this one lasts 0.3 seconds.
    awake.start(0.3 / 3600.0, false, record());
    settle();
    ASSERT_TRUE(awake.isOn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !awake.isOn(); }, 3000));
    EXPECT_FALSE(awake.until());
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(fake->held.empty());
    EXPECT_EQ(awake.statusText(), "Keep awake is off");
}

TEST_F(KeepAwakeWithFakeInhibitor, HalfAnHourEndsAfter1800Seconds)
{
    awake.start(0.5, false);
    settle();
    ASSERT_TRUE(awake.until());
    // 0.5 hours are 1800 seconds. The tolerance covers the time spent since the start and the
    // rounding to whole seconds.
    EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(*awake.until())), 1800.0, 2.0);
    EXPECT_EQ(awake.statusText(), "Awake until " + awakeEndTime(*awake.until()));
}

TEST_F(KeepAwakeWithFakeInhibitor, StopClearsAStaleEndTimeWithoutTellingAnyone)
{
    // The refused start asked for two hours. Keep awake is already off when stop comes, so the end
    // time must go without a signal.
    fake->refuse = true;
    awake.start(2.0, false);
    settle();
    changes = 0;
    awake.stop();
    EXPECT_FALSE(awake.until());
    EXPECT_EQ(changes, 0);
}

// A start that no desktop service accepts must not leave anything claiming the computer stays
// awake: it answers false and announces once that keep awake is off, in every mode, so
// the owner also stops a lid guard started for it.
TEST_F(KeepAwakeWithFakeInhibitor, RefusedStartReportsItAndAnnouncesOffOnce)
{
    struct Case {
        bool wasOn;
        bool lidToo;
    };
    // The four cases share one fixture, so each begins by allowing inhibitions again and stopping
    // what the last one left.
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "was on " << c.wasOn << ", lid " << c.lidToo);
        fake->refuse = false;
        awake.stop();
        if (c.wasOn) {
            awake.start(1.0, false);
            settle();
            ASSERT_TRUE(awake.isOn());
        }
        // Cleared after the preparation, whose stop and start send signals of their own. If it was
        // on, dropping the old inhibition and being refused a new one must still add up to one
        // signal.
        changes = 0;
        answers.clear();
        fake->refuse = true;
        awake.start(std::nullopt, c.lidToo, record());
        settle();
        EXPECT_FALSE(awake.isOn());
        EXPECT_EQ(answers, std::vector<bool>{false});
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(awake.statusText(), "Keep awake is off");
        EXPECT_TRUE(fake->held.empty());
    }
}

TEST_F(KeepAwakeWithFakeInhibitor, AnswerToAnOvertakenStartIsReleased)
{
    fake->autoAnswer = false;
    awake.start(1.0, false, record());
    awake.stop();
    // The stop came first, so token 1 arrives for a start that no longer counts. It has to be
    // released at once and the caller told false.
    fake->answer();
    EXPECT_FALSE(awake.isOn());
    EXPECT_TRUE(fake->held.empty());
    EXPECT_EQ(answers, std::vector<bool>{false});

    answers.clear();
    awake.start(1.0, false, record());
    awake.start(std::nullopt, false, record());
    // The first answer brings token 2 for the overtaken start, which is released and reported
    // false. The second brings token 3, which stays held and is reported true.
    fake->answer();
    fake->answer();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_TRUE(awake.isOn());
    // The overtaken start had a period of one hour and the later one has none, so an end time here
    // would come from the wrong start.
    EXPECT_FALSE(awake.until()) << "the later start wins";
    EXPECT_EQ(fake->held.size(), 1u);
}

TEST(KeepAwakeText, EndTimeIsA24HourClockInBothLanguages)
{
    const QDateTime afternoon(QDate(2025, 3, 7), QTime(14, 30));
    // Both the hour and the minute have a single digit, which shows the padding with zeros.
    const QDateTime morning(QDate(2025, 3, 7), QTime(9, 5));
    for (const bool turkish : {false, true}) {
        setTurkishUI(turkish);
        EXPECT_EQ(awakeEndTime(afternoon), "14:30");
        EXPECT_EQ(awakeEndTime(morning), "09:05");
    }
    setTurkishUI(true);
    KeepAwake awake(std::make_unique<FakeInhibitor>());
    EXPECT_EQ(awake.statusText(), "Uyanık tutma kapalı");
    // The language outlives this test, and later tests compare English texts.
    setTurkishUI(false);
}
