/*
 * Answers a text with its Turkish translation when the process-wide flag is on, and with the
 * English otherwise. localize asks turkishUI, which settles the flag from the environment on first
 * use, then searches a hash built once from the table in TurkishTable.cpp. A text without a row
 * comes back in English and, while recording is on, is noted under a mutex.
 */
#include "core/Texts.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <utility>

namespace kestrove {

// The pairs themselves live in TurkishTable.cpp.
struct TextPair {
    const char* english;
    const char* turkish;
};
extern const TextPair turkishTable[];
extern const std::size_t turkishTableSize;

namespace {

struct Table {
    QHash<QString, QString> pairs;
    QStringList keys;
};

const Table& table()
{
    static const Table built = [] {
        Table t;
        t.pairs.reserve(static_cast<qsizetype>(turkishTableSize));
        for (std::size_t i = 0; i < turkishTableSize; ++i) {
            const QString key = QString::fromUtf8(turkishTable[i].english);
            // If a key occurs twice, the hash keeps the last translation, while keys lists it both
            // times.
            t.pairs.insert(key, QString::fromUtf8(turkishTable[i].turkish));
            t.keys << key;
        }
        return t;
    }();
    return built;
}

// Off unless a check turns it on, so that the app itself keeps nothing.
std::atomic<bool> recordingMisses{false};
std::mutex missesMutex;
QStringList misses;

std::atomic<int> languageFlag{-1}; // -1 not yet read from the system, 0 English, 1 Turkish
std::once_flag languageOnce;

void initialiseLanguage()
{
    std::call_once(languageOnce, [] {
        int expected = -1;
        // Writes only over -1, so a language that is already set stays.
        languageFlag.compare_exchange_strong(expected, systemIsTurkish() ? 1 : 0);
    });
}

} // namespace

bool turkishUI()
{
    if (languageFlag.load(std::memory_order_relaxed) < 0) initialiseLanguage();
    return languageFlag.load(std::memory_order_relaxed) == 1;
}

void setTurkishUI(bool on)
{
    initialiseLanguage();
    languageFlag.store(on ? 1 : 0, std::memory_order_relaxed);
}

bool systemIsTurkish()
{
    // LANGUAGE is a priority list ("tr:en"); the locale variables hold one locale each.
    const QString language = qEnvironmentVariable("LANGUAGE");
    if (!language.isEmpty()) {
        const QString first = language.section(u':', 0, 0);
        // "tr:en" is decided by "tr" alone. In ":en" the first entry is empty, so the locale
        // variables are asked instead.
        if (!first.isEmpty()) return first.startsWith(QStringLiteral("tr"));
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value.startsWith(QStringLiteral("tr"));
    }
    return false;
}

QString localize(const QString& english)
{
    if (!turkishUI()) return english;
    const auto& pairs = table().pairs;
    auto found = pairs.constFind(english);
    if (found != pairs.cend()) return *found;
    if (recordingMisses.load(std::memory_order_relaxed)) {
        const std::lock_guard lock(missesMutex);
        if (!misses.contains(english)) misses << english;
    }
    return english;
}

void recordUntranslatedTexts(bool on)
{
    const std::lock_guard lock(missesMutex);
    misses.clear();
    recordingMisses.store(on, std::memory_order_relaxed);
}

QStringList untranslatedTexts()
{
    const std::lock_guard lock(missesMutex);
    // Takes the list and leaves an empty one under the same lock, so a text noted afterwards
    // belongs to the next call.
    return std::exchange(misses, {});
}

const QStringList& turkishTableKeys()
{
    return table().keys;
}

} // namespace kestrove
