#pragma once

#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/files/Defaults.h"
#include "settings/DefaultsStore.h"
#include "settings/SettingsPorts.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kestrove::test {

// What the app serves the settings window, with what the window asked of it kept for the test.
class FakeSettingsPorts final : public SettingsPorts {
public:
    QList<HotAction> taken;
    QList<bool> pauses; // every pauseHotKeys call
    QList<HoverSound> played;
    std::optional<QString> folderAnswer; // what the folder dialog answers
    int folderAsked = 0;

    QList<HotAction> takenKeys() const override { return taken; }
    void pauseHotKeys(bool paused) override { pauses << paused; }
    void playHoverSound(HoverSound sound) override { played << sound; }
    std::optional<QString> chooseFolder(QWidget*) override
    {
        ++folderAsked;
        return folderAnswer;
    }
};

// A clipboard history of so many clips, some starred.
class FakeClips final : public ClipHistory {
public:
    bool on = false;
    int clips = 0;
    int starred = 0;
    bool isOn() const override { return on; }
    void setOn(bool value) override
    {
        on = value;
        Q_EMIT changed();
    }
    int count() const override { return clips; }
    int starredCount() const override { return starred; }
    void clearAllButStarred() override
    {
        clips = starred;
        Q_EMIT changed();
    }
};

// The settings in a defaults.json of their own, which a test can read back or open again as a
// new run would.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        setTurkishUI(false);
        restart();
    }
    void TearDown() override { setTurkishUI(false); }

    QString path() const { return folder.filePath(QStringLiteral("defaults.json")); }

    // A new settings object on the same file, as the next launch makes it.
    void restart()
    {
        settings.reset();
        defaults = std::make_unique<platform::FileDefaults>(path());
        store = std::make_unique<DefaultsStore>(*defaults);
        settings = std::make_unique<Settings>(*store);
    }
    // The "prefs" value as the file holds it now.
    QJsonObject stored() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("prefs")).toObject();
    }
    // The settings as a new run reads them from the file.
    Prefs reread() const
    {
        platform::FileDefaults again(path());
        DefaultsStore againStore(again);
        return Settings(againStore).prefs();
    }
    void change(const std::function<void(Prefs&)>& edit)
    {
        Prefs p = settings->prefs();
        edit(p);
        settings->setPrefs(p);
    }

    QTemporaryDir folder;
    std::unique_ptr<platform::FileDefaults> defaults;
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<Settings> settings;
    FakeSettingsPorts ports;
};

} // namespace kestrove::test
