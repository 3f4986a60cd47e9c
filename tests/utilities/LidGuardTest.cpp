/*
 * Tests the guard that keeps the computer awake with the lid closed, and the rules it decides by.
 * The guard gets its surroundings as replaceable parts: an inhibitor, a battery monitor, a source
 * of temperatures, the list of inhibitors and a way to ask another process to quit. Once the
 * inhibitor is held, it checks heat and battery at a short interval. Heat is merely reported to
 * the owner, while a low battery ends the guard itself. The remaining tests cover the limits,
 * reading sysfs, running a program as administrator and asking other runs to quit.
 */
#include "utilities/LidGuard.h"

#include "support/English.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

using namespace kestrove;
using platform::BatteryState;
using platform::InhibitorEntry;
using platform::ThermalZone;

namespace {

// Plays the login manager's part: a request waits until the test answers it, or until a release
// makes it stale.
struct FakeLid final : platform::LidInhibitor {
    using Answer = platform::LidInhibitor::Answer;
    bool refuse = false;
    bool isHeld = false;
    int takes = 0;
    std::deque<std::function<void(Answer)>> pending;
    void take(const QString&, const QString&, std::function<void(Answer)> done) override
    {
        ++takes;
        pending.push_back(std::move(done));
    }
    void release() override
    {
        // Cleared before the waiting callbacks run, so they already find the inhibitor not held.
        isHeld = false;
        // An answer still on its way is stale now, as in the real inhibitor.
        for (auto& done : pending) done(Answer::overtaken);
        pending.clear();
    }
    bool held() const override { return isHeld; }
    // Answers the oldest request, and there must be one. The held state is set before the
    // callback, which may look at it.
    void answer()
    {
        auto done = std::move(pending.front());
        pending.pop_front();
        isHeld = !refuse;
        done(isHeld ? Answer::held : Answer::refused);
    }
};

// Answers on a later turn of the event loop, with the state as it is then and not as it was when
// asked. With no state set it reports no battery, which doesn't count as low.
struct FakeBattery final : platform::BatteryMonitor {
    std::optional<BatteryState> state;
    int reads = 0;
    void read(std::function<void(std::optional<BatteryState>)> done) override
    {
        ++reads;
        QMetaObject::invokeMethod(
            qApp, [this, done = std::move(done)] { done(state); }, Qt::QueuedConnection);
    }
};

// The guard owns both fakes once SetUp has run. The plain pointers stay so that tests can steer
// them, and are good for as long as the guard lives.
struct LidGuardWithFakes : kestrove::testing::EnglishInterface {
    FakeLid* lid = new FakeLid;
    FakeBattery* battery = new FakeBattery;
    // Read afresh at each check, so a test changes the temperature by assigning to it.
    std::vector<ThermalZone> zones;
    std::unique_ptr<LidGuard> guard;
    int stops = 0;

    void SetUp() override
    {
        EnglishInterface::SetUp();
        LidGuardParts parts;
        parts.inhibitor.reset(lid);
        parts.battery.reset(battery);
        parts.thermal = [this] { return zones; };
        parts.inhibitors = [](auto done) { done({}); };
        // So short that the waits of 100 milliseconds in the tests leave room for several checks.
        parts.interval = std::chrono::milliseconds(20);
        guard = std::make_unique<LidGuard>(std::move(parts));
        // Counts the heat reports. The handler doesn't stop the guard, unlike a real owner, so the
        // tests can see what the guard does by itself.
        QObject::connect(guard.get(), &LidGuard::gettingHot, guard.get(), [this] { ++stops; });
    }

    QString whyNot;
    // Starts the guard and answers its request at once. The callback writes to a local variable,
    // so it has to run before this returns; without an answer the result is false.
    bool startGuard()
    {
        std::optional<bool> on;
        guard->start([&](bool ok, const QString& why) {
            on = ok;
            whyNot = why;
        });
        lid->answer();
        return on.value_or(false);
    }
};

ThermalZone zone(double celsius, std::vector<ThermalZone::Trip> trips = {})
{
    return ThermalZone{QStringLiteral("x86_pkg_temp"), celsius, std::move(trips)};
}

} // namespace

TEST_F(LidGuardWithFakes, StartHoldsTheInhibitorAndStopReleasesIt)
{
    EXPECT_TRUE(startGuard());
    EXPECT_TRUE(guard->isOn());
    EXPECT_TRUE(lid->held());
    guard->stop();
    EXPECT_FALSE(guard->isOn());
    EXPECT_FALSE(lid->held());
    // A second stop must do no harm.
    guard->stop();
    EXPECT_FALSE(guard->isOn());

    lid->refuse = true;
    EXPECT_FALSE(startGuard());
    EXPECT_FALSE(guard->isOn());
    // Linux asks for no password here: the card says what stood in the way.
    EXPECT_EQ(whyNot, "Nothing changed. The system doesn't allow keeping the computer awake with the lid closed.");
}

using LidRefusal = kestrove::testing::EnglishInterface;

// The alias gives this test a suite of its own with English texts but without the fakes, as the
// texts depend on the answer alone.
TEST_F(LidRefusal, EachWayOfNotGettingTheGuardHasItsOwnText)
{
    using Answer = platform::LidInhibitor::Answer;
    const QString refused = lidRefusalText(Answer::refused);
    const QString missing = lidRefusalText(Answer::unavailable);
    const QString overtaken = lidRefusalText(Answer::overtaken);
    EXPECT_NE(refused, missing);
    EXPECT_NE(refused, overtaken);
    EXPECT_TRUE(missing.contains("login manager"));
    for (const QString& text : {refused, missing, overtaken}) EXPECT_FALSE(text.contains("password"));
}

TEST_F(LidGuardWithFakes, StopBeforeTheAnswerLeavesItOff)
{
    std::optional<bool> on;
    guard->start([&](bool ok, const QString&) { on = ok; });
    // The stop releases the inhibitor, which answers the waiting request as overtaken. The caller
    // therefore hears false right away and is not left without an answer.
    guard->stop();
    EXPECT_EQ(on, false);
    EXPECT_FALSE(guard->isOn());
    EXPECT_FALSE(lid->held());
}

TEST_F(LidGuardWithFakes, HeatAsksTheOwnerToStopOncePerRise)
{
    ASSERT_TRUE(startGuard());
    // A zone without trip points is judged against 90 degrees, so 60 is cool and the 95 further
    // down is hot.
    zones = {zone(60)};
    QTest::qWait(100);
    EXPECT_EQ(stops, 0);

    // One hot zone is enough, even next to a cool one.
    zones = {zone(60), zone(95)};
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops == 1; }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(stops, 1) << "still hot is no new report";
    EXPECT_TRUE(guard->isOn()) << "the owner decides; its keep-awake handler stops the guard";

    zones = {zone(70)};
    // The guard has to see the cool reading before the next rise. Going straight from 95 to 99
    // would be the same heat and bring no second report.
    QTest::qWait(100);
    zones = {zone(99)};
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops == 2; }, 2000));

    guard->stop();
    QTest::qWait(100);
    EXPECT_EQ(stops, 2) << "nothing is watched while off";
}

TEST_F(LidGuardWithFakes, LowBatteryLetsTheComputerSleepAgain)
{
    ASSERT_TRUE(startGuard());
    // The limit is strict: at exactly 20 percent the guard stays on, and at 19 it ends.
    battery->state = BatteryState{true, 20.0};
    QTest::qWait(100);
    EXPECT_TRUE(guard->isOn());
    battery->state = BatteryState{true, 19.0};
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard->isOn(); }, 2000));
    EXPECT_FALSE(lid->held());
    // A low battery ends the guard directly, so the owner must not get the heat signal for it.
    EXPECT_EQ(stops, 0) << "not the heat report";
}

TEST(LidGuardRules, BatteryBelowTwentyPercentOnBatteryOnly)
{
    struct Case {
        std::optional<BatteryState> battery;
        bool low;
    };
    // A missing charge must not count as low, since it says nothing about how full the battery is.
    const Case cases[] = {
        {std::nullopt, false},             // no UPower
        {BatteryState{false, 5.0}, false}, // on mains power the charge is ignored
        {BatteryState{true, 19.0}, true},
        {BatteryState{true, 19.99}, true},
        {BatteryState{true, 20.0}, false},
        {BatteryState{true, std::nullopt}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batteryTooLow(c.battery), c.low)
            << (c.battery ? c.battery->onBattery : -1) << " " << (c.battery ? c.battery->percentage.value_or(-1) : -1);
}

TEST(LidGuardRules, HotWhenAZoneReachesItsCoolingPoint)
{
    struct Case {
        std::vector<ThermalZone> zones;
        bool hot;
        const char* why;
    };
    // The lowest passive, hot or critical trip decides, and 90 applies where a zone has none of
    // these. So 92 is fine with hot at 95, though above 90, and 96 is too hot though critical is
    // 100. A trip at 0 has to be skipped, or a zone at 60 would count as hot.
    const Case cases[] = {
        {{}, false, "no zones"},
        {{zone(89.9)}, false, "no trips, below 90"},
        {{zone(90)}, true, "no trips, 90"},
        {{zone(80, {{"passive", 85}, {"critical", 105}})}, false, "below the passive trip"},
        {{zone(85, {{"passive", 85}, {"critical", 105}})}, true, "at the passive trip"},
        {{zone(92, {{"critical", 100}, {"hot", 95}})}, false, "below hot"},
        {{zone(96, {{"critical", 100}, {"hot", 95}})}, true, "above hot"},
        {{zone(93, {{"active", 50}, {"critical", 120}})}, false, "fan trips don't count"},
        {{zone(60, {{"passive", 0}, {"critical", 100}})}, false, "a zero trip is a placeholder"},
        {{zone(50), zone(100, {{"critical", 110}})}, false, "every zone below its point"},
        {{zone(50), zone(111, {{"critical", 110}})}, true, "one zone above"},
    };
    for (const Case& c : cases) EXPECT_EQ(tooHot(c.zones), c.hot) << c.why;
}

TEST(LidGuardRules, ThermalZonesAreReadFromSysfs)
{
    QTemporaryDir root;
    // Creates the folders on the way to the file. The file is closed when the function returns, so
    // the reader finds the whole text.
    auto write = [&](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(root.filePath(path)).path());
        QFile f(root.filePath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Sysfs gives thousandths of a degree and ends each value with a newline: 47000 is read as
    // 47.0 and 95500 as 95.5.
    write("thermal_zone0/type", "acpitz\n");
    write("thermal_zone0/temp", "47000\n");
    write("thermal_zone0/trip_point_0_type", "critical\n");
    write("thermal_zone0/trip_point_0_temp", "105000\n");
    write("thermal_zone0/trip_point_1_type", "passive\n");
    write("thermal_zone0/trip_point_1_temp", "95500\n");
    write("thermal_zone1/type", "iwlwifi_1\n"); // a sensor that is off has no readable temp
    write("thermal_zone1/temp", "");
    write("thermal_zone2/type", "x86_pkg_temp\n");
    write("thermal_zone2/temp", "91000\n");
    write("cooling_device0/type", "Processor\n");

    const auto zones = platform::readThermalZones(root.path());
    // Two of the three zones remain. The one with an empty temperature is left out rather than
    // read as 0 degrees, and the cooling device is no zone, so index 1 below is thermal_zone2.
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].type, "acpitz");
    EXPECT_DOUBLE_EQ(zones[0].celsius, 47.0);
    ASSERT_EQ(zones[0].trips.size(), 2u);
    EXPECT_EQ(zones[0].trips[1].type, "passive");
    EXPECT_DOUBLE_EQ(zones[0].trips[1].celsius, 95.5);
    EXPECT_EQ(zones[1].type, "x86_pkg_temp");
    // The second zone decides: it has 91 degrees and no trip points, so 90 applies. The first is
    // far below its passive trip at 95.5.
    EXPECT_TRUE(tooHot(zones));
    EXPECT_TRUE(platform::readThermalZones(root.filePath("missing")).empty());
}

TEST(LidGuardRules, SleepHeldOnlyByAnotherRunOfOurs)
{
    const uint self = 100;
    struct Case {
        InhibitorEntry entry;
        bool held;
    };
    // An entry counts when it blocks, carries our name, comes from another pid and lists sleep.
    // The list is split at colons and compared by whole words, so "sleepy" doesn't match. A delay
    // puts sleep off but doesn't prevent it.
    const Case cases[] = {
        {{"handle-lid-switch:sleep", "Kestrove", "", "block", 1000, 200}, true},
        {{"sleep", "Kestrove", "", "block", 1000, 200}, true},
        {{"handle-lid-switch:sleep", "Kestrove", "", "block", 1000, self}, false}, // our own guard
        {{"handle-lid-switch:sleep", "Kestrove", "", "delay", 1000, 200}, false},
        {{"idle", "Kestrove", "", "block", 1000, 200}, false},
        {{"sleep", "GNOME Shell", "", "block", 1000, 200}, false},
        {{"sleepy", "Kestrove", "", "block", 1000, 200}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sleepHeldByOtherRun({c.entry}, self), c.held) << c.entry.what.toStdString() << " " << c.entry.pid;
}

// pkexec gets the program and its arguments as they are: quotes, spaces and backslashes reach
// the program unchanged because no shell ever parses them.
TEST(LidGuardRules, RunAsAdminPassesTheArgumentVectorToPkexec)
{
    QTemporaryDir bin;
    const QString log = bin.filePath("log");
    QFile fake(bin.filePath("pkexec"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // Writes each argument on a line of its own and succeeds, unless the first argument after the
    // program is "fail", when it exits with 126.
    fake.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                              "[ \"$2\" = fail ] && exit 126\nexit 0\n")
                   .arg(log)
                   .toUtf8());
    // Closed before it is run, because Linux refuses to execute a file that is open for writing.
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PATH belongs to the whole process, so it is kept here and put back before the log is read.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + path);

    EXPECT_TRUE(runAsAdmin("/usr/bin/systemctl", {"it's \"quoted\"", "back\\slash $HOME"}));
    EXPECT_FALSE(runAsAdmin("/bin/true", {"fail"}));
    // With PATH leading nowhere pkexec can't be started at all, which has to be reported as a
    // failure too.
    qputenv("PATH", bin.filePath("nowhere").toUtf8());
    EXPECT_FALSE(runAsAdmin("/bin/true", {}));
    qputenv("PATH", path);

    QFile read(log);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    // The first three lines come from the first call; the later successful launch appends after
    // them. An unexpanded $HOME shows that no shell has read the arguments.
    EXPECT_EQ(QString::fromUtf8(read.readAll()).split('\n').mid(0, 3),
              (QStringList{"/usr/bin/systemctl", "it's \"quoted\"", "back\\slash $HOME"}));
}

// Letting sleep again asks each other run of ours that holds it to quit, and says whether every
// one of them could be asked; the guard of this run and other apps' inhibitors are left alone.
TEST(LidGuardRules, LettingSleepAgainAsksTheOtherRunsToQuit)
{
    // The guard tells its own entry by the pid of this process, so a made-up number won't do here.
    const uint self = uint(QCoreApplication::applicationPid());
    struct Case {
        std::vector<InhibitorEntry> entries;
        std::vector<uint> refusing;
        std::vector<uint> asked;
        bool done;
    };
    const InhibitorEntry other{"handle-lid-switch:sleep", "Kestrove", "", "block", 1000, 200};
    const InhibitorEntry third{"sleep", "Kestrove", "", "block", 1000, 300};
    const InhibitorEntry own{"handle-lid-switch:sleep", "Kestrove", "", "block", 1000, self};
    const InhibitorEntry stranger{"sleep", "GNOME Shell", "", "block", 1000, 400};
    // In the second case 200 agrees and 300 refuses: both are still asked, but the result is
    // false. In the third nobody is left after our own entry and the stranger's are passed over,
    // and that is false as well.
    const Case cases[] = {
        {{own, other, stranger}, {}, {200}, true},
        {{other, third}, {300}, {200, 300}, false},
        {{own, stranger}, {}, {}, false}, // nobody to ask: nothing changed
    };
    for (const Case& c : cases) {
        std::vector<uint> asked;
        LidGuardParts parts;
        parts.inhibitor = std::make_unique<FakeLid>();
        parts.battery = std::make_unique<FakeBattery>();
        parts.thermal = [] { return std::vector<ThermalZone>{}; };
        // Answers at once, so the result is already there when it is checked below, without an
        // event loop.
        parts.inhibitors = [&](auto done) { done(c.entries); };
        // Notes whom the guard asks, and returns false for the pids that the case lists as
        // refusing.
        parts.askToQuit = [&](uint pid) {
            asked.push_back(pid);
            return std::find(c.refusing.begin(), c.refusing.end(), pid) == c.refusing.end();
        };
        LidGuard guard(std::move(parts));
        std::optional<bool> done;
        // The guard is not started here: letting sleep again works without holding the inhibitor.
        guard.letSleepAgain([&](bool worked) { done = worked; });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(done, c.done);
    }
}
