/*
 * Loads the preferences from a store and passes each real change on to the store, the interface
 * language and the listeners. setPrefs hands the replaced value to prefsChanged, which compares,
 * writes, switches the language and then emits changed. shared() picks its store when first used,
 * so a later useStore has no effect on that instance.
 */
#include "core/Settings.h"

#include "core/Texts.h"

#include <QJsonArray>

namespace kestrove {

namespace {

const QString prefsKey = QStringLiteral("prefs");
const QString languagesKey = QStringLiteral("AppleLanguages");

SettingsStore*& sharedStore()
{
    static SettingsStore* store = nullptr;
    return store;
}

} // namespace

bool turkishFor(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system: return systemIsTurkish();
    case AppLanguage::english: return false;
    case AppLanguage::turkish: return true;
    }
    return false;
}

Settings& Settings::shared()
{
    static Settings* settings = [] {
        SettingsStore* store = sharedStore();
        if (!store) store = new MemorySettingsStore; // kept for the run
        return new Settings(*store);                 // kept for the run
    }();
    return *settings;
}

void Settings::useStore(SettingsStore& store)
{
    sharedStore() = &store;
}

Settings::Settings(SettingsStore& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults), prefs_(Prefs::fromJson(defaults.value(prefsKey)).value_or(Prefs{}))
{
    setTurkishUI(turkishFor(prefs_.language));
}

void Settings::setPrefs(const Prefs& prefs)
{
    // Copied before the assignment, because prefsChanged needs the replaced value for its
    // comparison and for the signal.
    const Prefs old = prefs_;
    prefs_ = prefs;
    prefsChanged(old);
}

void Settings::prefsChanged(const Prefs& old)
{
    if (prefs_ == old) return;
    // A record that can't be written loses only this write; the rest still follows the change.
    if (const auto json = prefs_.toJson()) defaults_.setValue(prefsKey, *json);
    // The language is switched before the signal goes out, so a slot that calls localize already
    // gets texts in the new one.
    if (prefs_.language != old.language) {
        setTurkishUI(turkishFor(prefs_.language));
        switch (prefs_.language) {
        case AppLanguage::system: defaults_.remove(languagesKey); break;
        case AppLanguage::english: defaults_.setValue(languagesKey, QJsonArray{QStringLiteral("en")}); break;
        case AppLanguage::turkish: defaults_.setValue(languagesKey, QJsonArray{QStringLiteral("tr")}); break;
        }
    }
    Q_EMIT changed(old, prefs_);
}

} // namespace kestrove
