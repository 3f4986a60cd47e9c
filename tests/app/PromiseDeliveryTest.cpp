/*
 * Checks how a delivery of promised files decides that it is over, and what is reported
 * afterwards. The first two tests use a rig that starts the delivery on a fake clock; the test
 * then hands in the answers through `receivePromised`, moves time with `advance` and reads the
 * rig's `Outcome`. The third runs a real event loop with the default timer to see what keeps the
 * delivery alive. The last calls `deliveryFinished` directly with ready outcomes, so it needs no
 * clock or sources.
 */
#include "app/PromiseDelivery.h"

#include "app/Inbox.h"
#include "core/Texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// A clock of the test's own: a time-out fires only when the test moves time past it.
class FakeTimer final : public PromiseDelivery::Timer {
public:
    // Lives outside the timer, because the delivery owns the timer while the test has to read and
    // move the clock.
    struct State {
        double now = 0;
        std::optional<double> due; // when the armed time-out fires
        std::optional<double> lastArmed;
        std::function<void()> fire;
    };
    explicit FakeTimer(State& state) : state_(state) {}
    void arm(double seconds, std::function<void()> fire) override
    {
        // A second `arm` replaces the first, so there is one due time at most, counted from the
        // moment of the latest call.
        state_.due = state_.now + seconds;
        state_.lastArmed = seconds;
        state_.fire = std::move(fire);
    }
    // `lastArmed` stays as it was, so a test tells a cancelled time-out by an empty `due`.
    void cancel() override { state_.due.reset(); }

private:
    State& state_;
};

struct Outcome {
    int calls = 0;
    QStringList paths;
    std::optional<QString> error;
};

// Has to stay where it was built: the callback holds `this` and the timer a reference to `clock`.
// `delivery` is declared last, so the rig lets go of it before the clock and the outcome are
// destroyed.
struct DeliveryRig {
    FakeTimer::State clock;
    Outcome outcome;
    std::shared_ptr<PromiseDelivery> delivery;

    // Sources that promise these numbers of types and never answer by themselves.
    explicit DeliveryRig(std::initializer_list<int> typeCounts)
    {
        QList<FilePromise> receivers;
        for (int n : typeCounts) receivers.append(FilePromise{QStringList(n, "image/png"), nullptr});
        delivery = PromiseDelivery::make(
            receivers, "/inbox/drop",
            [this](const QStringList& paths, const std::optional<QString>& error) {
                outcome = {outcome.calls + 1, paths, error};
            },
            std::make_unique<FakeTimer>(clock));
        delivery->startDelivery();
    }
    void advance(double seconds)
    {
        clock.now += seconds;
        if (clock.due && clock.now >= *clock.due) {
            // Cleared before the call, so one armed time-out fires once however far time moves.
            clock.due.reset();
            clock.fire();
        }
    }
};

} // namespace

TEST(PromiseDelivery, WaitsForEverySourceThenGivesTheMissingFilesTwoSeconds)
{
    DeliveryRig rig({2, 3});
    EXPECT_EQ(rig.clock.lastArmed, 180);
    // Source 0 delivers both of its files; source 1 has not answered: the long wait goes on.
    rig.delivery->receivePromised(0, "/inbox/drop/a.png", std::nullopt);
    rig.delivery->receivePromised(0, "/inbox/drop/b.png", std::nullopt);
    EXPECT_EQ(rig.clock.lastArmed, 180);
    rig.advance(100);
    EXPECT_EQ(rig.outcome.calls, 0);

    // Source 1 answers once, with 1 of 3: the rest get 2 s, counted again from each answer.
    rig.delivery->receivePromised(1, "/inbox/drop/c.png", std::nullopt);
    // Source 0 has given 2 of 2 and source 1 has given 1 of 3, so no source is silent any more and
    // the wait drops from 180 s to 2 s.
    EXPECT_EQ(rig.clock.lastArmed, 2);
    rig.advance(1.5);
    // An error counts as an answer too. It comes at 101.5 s and moves the end from 102 s to 103.5
    // s: nothing has happened at 103 s, and the report is there at 103.6 s.
    rig.delivery->receivePromised(1, {}, QString("Disk full"));
    rig.advance(1.5);
    EXPECT_EQ(rig.outcome.calls, 0) << "the grace period was not renewed by the second answer";
    rig.advance(0.6);
    EXPECT_EQ(rig.outcome.calls, 1);
    EXPECT_EQ(rig.outcome.paths, (QStringList{"/inbox/drop/a.png", "/inbox/drop/b.png", "/inbox/drop/c.png"}));
    EXPECT_EQ(rig.outcome.error, QString("Disk full"));

    // Late answers change nothing.
    rig.delivery->receivePromised(1, "/inbox/drop/d.png", std::nullopt);
    rig.advance(500);
    EXPECT_EQ(rig.outcome.calls, 1);
    EXPECT_TRUE(rig.delivery->finished());
}

TEST(PromiseDelivery, EndsAtOnceWhenEverythingCameAndAtTheTimeLimitWhenNothingDid)
{
    {
        DeliveryRig rig({1, 0}); // a source that names no types promises one file
        rig.delivery->receivePromised(1, "/inbox/drop/x", std::nullopt);
        // The error takes the place of source 0's one file, which completes the delivery with no
        // time moved at all.
        rig.delivery->receivePromised(0, {}, QString("first"));
        EXPECT_EQ(rig.outcome.calls, 1);
        EXPECT_EQ(rig.outcome.paths, QStringList{"/inbox/drop/x"});
        EXPECT_EQ(rig.outcome.error, QString("first"));
        EXPECT_FALSE(rig.clock.due) << "the time-out still runs after the end";
    }
    {
        DeliveryRig rig({1});
        rig.advance(179.9);
        EXPECT_EQ(rig.outcome.calls, 0);
        rig.advance(0.2);
        EXPECT_EQ(rig.outcome.calls, 1);
        EXPECT_TRUE(rig.outcome.paths.isEmpty());
        EXPECT_FALSE(rig.outcome.error);
    }
}

TEST(PromiseDelivery, SourcesAnswerOnTheEventLoopAndTheDeliveryKeepsItselfAlive)
{
    QTemporaryDir dir;
    Outcome outcome;
    // Answers at once, inside the call that asks it, which is the hard case for a delivery that
    // must not report before `startDelivery` returns.
    FilePromise promise{{"image/png"}, [](const QString& folder, const FilePromise::Answer& answer) {
                            answer(folder + "/got.png", std::nullopt);
                        }};
    std::weak_ptr<PromiseDelivery> watch;
    {
        auto delivery = PromiseDelivery::make({promise}, dir.path(),
                                              [&](const QStringList& paths, const std::optional<QString>& error) {
                                                  outcome = {outcome.calls + 1, paths, error};
                                              });
        watch = delivery;
        delivery->startDelivery();
        EXPECT_EQ(outcome.calls, 0) << "answered inside the source's own call";
    }
    EXPECT_FALSE(watch.expired()) << "the delivery died before it reported";
    for (int i = 0; i < 5 && (outcome.calls == 0 || !watch.expired()); ++i) QCoreApplication::processEvents();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.paths, QStringList{dir.path() + "/got.png"});
    EXPECT_TRUE(watch.expired()) << "the delivery outlived its report";
}

TEST(PromiseDelivery, AfterTheDeliveryThePictureFallbackOrAClearErrorStandsIn)
{
    QTemporaryDir dir;
    const RawImage png{"png bytes", "png"};
    struct Case {
        const char* name;
        QStringList paths;
        std::optional<QString> error;
        std::optional<RawImage> fallback;
        QStringList expectedPaths;
        std::optional<QString> expectedError;
    };
    const QString notHanded = localize("The app didn't hand over the file");
    const Case cases[] = {
        {"nothing, with a picture", {}, QString("refused"), png, {dir.path() + "/image.png"}, std::nullopt},
        {"nothing, no picture, no reason", {}, std::nullopt, std::nullopt, {}, notHanded},
        {"nothing, no picture, a reason", {}, QString("refused"), std::nullopt, {}, QString("refused")},
        {"some files and an error", {"/x/a.jpg"}, QString("refused"), png, {"/x/a.jpg"}, QString("refused")},
    };
    for (const Case& c : cases) {
        Outcome got;
        // The picture counts only when no file came: the fourth case has one as well, yet keeps
        // its file and its error.
        deliveryFinished(c.paths, c.error, c.fallback, dir.path(),
                         [&](const QStringList& paths, const std::optional<QString>& error) {
                             got = {got.calls + 1, paths, error};
                         });
        EXPECT_EQ(got.calls, 1) << c.name;
        EXPECT_EQ(got.paths, c.expectedPaths) << c.name;
        EXPECT_EQ(got.error, c.expectedError) << c.name;
    }
    // Left by the first case, where the saved picture also did away with the error "refused".
    QFile saved(dir.path() + "/image.png");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "png bytes");

    // A picture that can't be saved leaves the delivery's own outcome.
    Outcome got;
    // The folder `missing` was never made, so saving fails and, with no reason given, the general
    // message is reported.
    deliveryFinished({}, std::nullopt, png, dir.path() + "/missing",
                     [&](const QStringList& paths, const std::optional<QString>& error) {
                         got = {got.calls + 1, paths, error};
                     });
    EXPECT_TRUE(got.paths.isEmpty());
    EXPECT_EQ(got.error, notHanded);
}
