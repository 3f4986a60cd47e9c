/*
 * Checks how Settings moves a Prefs value between a store, the interface language and the changed
 * signal. Each test builds Settings over an in-memory store, calls setPrefs and then compares the
 * store, turkishUI() and the recorded signals. The language flag and LANGUAGE belong to the whole
 * process, so the fixture saves them before each test and restores them afterwards.
 */
#include "core/Settings.h"

#include "core/SettingsStore.h"
#include "core/Texts.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// Puts the interface language and LANGUAGE back after each test.
class StoredSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        turkishBefore_ = turkishUI();
        languageBefore_ = qgetenv("LANGUAGE");
        // qgetenv gives an empty array both for an unset and for an empty variable, so this flag
        // tells TearDown whether to set LANGUAGE again or remove it.
        hadLanguage_ = qEnvironmentVariableIsSet("LANGUAGE");
    }
    void TearDown() override
    {
        setTurkishUI(turkishBefore_);
        if (hadLanguage_)
            qputenv("LANGUAGE", languageBefore_);
        else
            qunsetenv("LANGUAGE");
    }

    struct Call {
        Prefs old, now;
    };
    // The lambda writes into the fixture, which outlives the Settings local to a test body, and
    // the connection ends with that object.
    void record(Settings& settings)
    {
        QObject::connect(&settings, &Settings::changed, &settings, [this](const Prefs& old, const Prefs& now) {
            calls.push_back({old, now});
        });
    }

    MemorySettingsStore defaults;
    std::vector<Call> calls;

private:
    bool turkishBefore_ = false;
    QByteArray languageBefore_;
    bool hadLanguage_ = false;
};

} // namespace

TEST_F(StoredSettings, StartsFromTheStoredValueOrTheDefaultsWithoutWriting)
{
    {
        Settings settings(defaults);
        EXPECT_EQ(settings.prefs(), Prefs{});
    }
    // An array, a string and a number: none is the JSON object that holds preferences, so each
    // must give the defaults.
    for (const QJsonValue& stored : {QJsonValue(QJsonArray{1}), QJsonValue("not json"), QJsonValue(12)}) {
        MemorySettingsStore damaged;
        damaged.setValue("prefs", stored);
        Settings settings(damaged);
        EXPECT_EQ(settings.prefs(), Prefs{});
        EXPECT_EQ(damaged.value("prefs"), stored); // left as it was until the first change
    }
    defaults.setValue("prefs", QJsonObject{{"style", "line"}, {"language", "turkish"}});
    // Storing the record by hand may count as a write, so the check compares with this count, not
    // with zero.
    const int writesBefore = defaults.writes();
    // Starting from false shows that constructing Settings is what turns Turkish on.
    setTurkishUI(false);
    Settings settings(defaults);
    EXPECT_EQ(settings.prefs().style, DialStyle::line);
    EXPECT_TRUE(turkishUI());
    EXPECT_EQ(defaults.writes(), writesBefore);
}

TEST_F(StoredSettings, AnEqualValueWritesNothingAndTellsNobody)
{
    Settings settings(defaults);
    record(settings);
    QSignalSpy changed(&settings, &Settings::changed);
    settings.setPrefs(Prefs{});
    Prefs same = settings.prefs();
    settings.setPrefs(same);
    EXPECT_EQ(defaults.writes(), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(StoredSettings, AChangeIsStoredThenAnnouncedOnce)
{
    Settings settings(defaults);
    Prefs next = settings.prefs();
    next.accent = "#000000";
    bool storedBeforeCallback = false;
    // Reads the store while the signal is being delivered; announcing before storing would leave
    // the flag false.
    QObject::connect(&settings, &Settings::changed, &settings, [&](const Prefs& old, const Prefs& now) {
        calls.push_back({old, now});
        storedBeforeCallback = Prefs::fromJson(defaults.value("prefs")) == now;
    });
    QSignalSpy changed(&settings, &Settings::changed);
    settings.setPrefs(next);

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].old, Prefs{});
    EXPECT_EQ(calls[0].now, next);
    EXPECT_TRUE(storedBeforeCallback);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(defaults.contains("AppleLanguages"));
    // A fresh store reads back what was written.
    EXPECT_EQ(Settings(defaults).prefs(), next);
}

TEST_F(StoredSettings, TheLanguageSettingDrivesTheInterfaceAndTheLanguageEntry)
{
    // Must come before Settings is built, since the constructor applies the system language.
    qputenv("LANGUAGE", "tr_TR:en");
    Settings settings(defaults);
    EXPECT_TRUE(turkishUI()); // system, and the desktop is Turkish

    Prefs p = settings.prefs();
    p.language = AppLanguage::english;
    settings.setPrefs(p);
    EXPECT_FALSE(turkishUI());
    EXPECT_EQ(defaults.value("AppleLanguages"), QJsonArray{"en"});

    p.language = AppLanguage::turkish;
    settings.setPrefs(p);
    EXPECT_TRUE(turkishUI());
    EXPECT_EQ(defaults.value("AppleLanguages"), QJsonArray{"tr"});

    // LANGUAGE changes while Settings is alive, so going back to system has to read it again: the
    // flag turns from true to false and the language entry goes away.
    qputenv("LANGUAGE", "en_GB");
    p.language = AppLanguage::system;
    settings.setPrefs(p);
    EXPECT_FALSE(turkishUI());
    EXPECT_FALSE(defaults.contains("AppleLanguages"));
}

TEST_F(StoredSettings, ARecordThatCantBeWrittenStillChangesInMemory)
{
    Settings settings(defaults);
    record(settings);
    Prefs p = settings.prefs();
    // JSON has no number for infinity, so this record can't be stored, yet the language change in
    // the same value must still take effect and be announced once.
    p.size = std::numeric_limits<double>::infinity();
    p.language = AppLanguage::turkish;
    settings.setPrefs(p);
    EXPECT_FALSE(defaults.contains("prefs"));
    EXPECT_TRUE(turkishUI());
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(std::isfinite(settings.prefs().size));
}
