/*
 * Converts the user's settings to their stored JSON object and back, and derives display titles,
 * modifier bits and the results folder from single settings. Reading starts from a record of
 * defaults and lets each well-formed key replace one field, so a damaged value costs only that
 * setting. The small read helpers leave their field alone or return none on bad input, which is
 * what keeps the defaults in place. Writing uses the same key names, so a new setting has to be
 * added to both directions.
 */
#include "core/Prefs.h"

#include "core/Modifiers.h"
#include "core/Texts.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace kestrove {

// A language is named in that language whatever the interface shows, so users can recognise their
// own; only the system choice is translated.
QString title(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system: return localize("Same as the system");
    case AppLanguage::english: return QStringLiteral("English");
    case AppLanguage::turkish: return QStringLiteral("Türkçe");
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // when a new case is not handled above.
    return {};
}

QString title(DialStyle style)
{
    switch (style) {
    case DialStyle::classic: return localize("Classic");
    case DialStyle::orbit: return localize("Orbit");
    case DialStyle::tiles: return localize("Tiles");
    case DialStyle::bloom: return localize("Bloom");
    case DialStyle::line: return localize("Line");
    }
    return {};
}

// The title is built from the mask itself, so the two can't drift apart. Off needs its own text
// because a mask of 0 would give an empty one.
QString title(QuickKeys keys)
{
    // Key names are the same in both languages, like the labels on the keys.
    return keys == QuickKeys::off ? localize("Off") : modifierNames(modifierMask(keys));
}

QString title(FileKey key)
{
    return modifierNames(modifierMask(key));
}

// Each pair is the union of two bits: optionCommand is 0x80000 | 0x100000 = 0x180000. Check for 0
// before testing held keys against the mask, since (flags & 0) == 0 is true for any flags.
quint64 modifierMask(QuickKeys keys)
{
    switch (keys) {
    case QuickKeys::optionCommand: return modifier::option | modifier::command;
    case QuickKeys::controlOption: return modifier::control | modifier::option;
    case QuickKeys::controlCommand: return modifier::control | modifier::command;
    case QuickKeys::shiftOption: return modifier::shift | modifier::option;
    case QuickKeys::off: return 0;
    }
    return 0;
}

quint64 modifierMask(FileKey key)
{
    switch (key) {
    case FileKey::option: return modifier::option;
    case FileKey::shift: return modifier::shift;
    case FileKey::control: return modifier::control;
    }
    return 0;
}

// None covers both "beside the originals" and a chosen folder that can't be used; the caller can't
// tell them apart. The Downloads path is passed back unchecked.
std::optional<QString> Prefs::saveFolderURL(const QString& downloadsFolder) const
{
    switch (place) {
    case SavePlace::beside: return std::nullopt;
    case SavePlace::downloads: return downloadsFolder;
    case SavePlace::folder:
        // A relative path would land wherever the app happened to start; treat it as unset.
        if (!folder || !QDir::isAbsolutePath(*folder)) return std::nullopt;
        // cleanPath works on the text alone: "/home/me/../x/" becomes "/home/x", whether or not
        // that folder exists.
        return QDir::cleanPath(*folder);
    }
    return std::nullopt;
}

namespace {

// Writes the field only when the value is a text that names a case, so a number or an unknown name
// leaves the default.
template <class E>
void readCase(const QJsonObject& o, const char* key, E& field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return;
    if (const auto c = caseNamed<E>(v.toString())) field = *c;
}

// Strict about the type: 0, 1 or "true" don't count as booleans.
void readBool(const QJsonObject& o, const char* key, bool& field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool()) field = v.toBool();
}

// The optional tells a damaged or missing table (none, the default stays) from a valid empty one,
// which replaces the default. Key names are not compared with the HotAction cases, so an unknown
// name is kept and written back.
std::optional<QMap<QString, HotKey>> readHotKeys(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    QMap<QString, HotKey> keys;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto key = HotKey::fromJson(it.value());
        if (!key) return std::nullopt;
        keys.insert(it.key(), *key);
    }
    return keys;
}

// An empty array passes. A missing key arrives as an undefined value and fails the first test.
bool isTextArray(const QJsonValue& value)
{
    if (!value.isArray()) return false;
    const QJsonArray a = value.toArray();
    return std::all_of(a.begin(), a.end(), [](const QJsonValue& v) { return v.isString(); });
}

// One stored arrangement read strictly: all three keys, each a list of texts.
std::optional<DialPrefs> readDialPrefs(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    // Check all three lists before converting, so that an incomplete arrangement rejects the
    // entry, and through readDials the whole table.
    for (const char* key : {"order", "off", "offOptions"}) {
        if (!isTextArray(o.value(QLatin1String(key)))) return std::nullopt;
    }
    return dialPrefsFromJson(o);
}

std::optional<QMap<QString, DialPrefs>> readDials(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    QMap<QString, DialPrefs> dials;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto prefs = readDialPrefs(it.value());
        if (!prefs) return std::nullopt;
        dials.insert(it.key(), *prefs);
    }
    return dials;
}

} // namespace

std::optional<Prefs> Prefs::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    Prefs p;
    readCase(o, "style", p.style);
    if (const QJsonValue v = o.value(QLatin1String("accent")); v.isString()) p.accent = v.toString();
    readCase(o, "mode", p.mode);
    readCase(o, "material", p.material);
    readCase(o, "motion", p.motion);
    if (const QJsonValue v = o.value(QLatin1String("size")); v.isDouble()) p.size = v.toDouble();
    readBool(o, "nameInCentre", p.nameInCentre);
    readBool(o, "namesOnDial", p.namesOnDial);
    readCase(o, "hoverSound", p.hoverSound);
    readBool(o, "haptic", p.haptic);
    readCase(o, "quickKeys", p.quickKeys);
    readCase(o, "fileKey", p.fileKey);
    if (const auto keys = readHotKeys(o.value(QLatin1String("hotKeys")))) p.hotKeys = *keys;
    readCase(o, "place", p.place);
    // The text is kept even when it is a relative path; saveFolderURL judges it at the time of
    // use.
    if (const QJsonValue v = o.value(QLatin1String("folder")); v.isString()) p.folder = v.toString();
    readBool(o, "reveal", p.reveal);
    readBool(o, "doneSound", p.doneSound);
    readBool(o, "menuBar", p.menuBar);
    readCase(o, "language", p.language);
    readBool(o, "onlineMusic", p.onlineMusic);
    readBool(o, "updates", p.updates);
    if (const auto dials = readDials(o.value(QLatin1String("dials")))) p.dials = *dials;
    // A missing list means the built-in recipe; a list that is there, even empty, is the user's.
    if (o.contains(QLatin1String("recipes"))) p.recipes = recipesFromJson(o.value(QLatin1String("recipes")));
    // This has to precede the clamp, which would let NaN through because its comparisons are all
    // false. For finite sizes, 3.0 becomes 1.4 and 0 becomes 0.8.
    if (!std::isfinite(p.size)) p.size = 1.0;
    p.size = std::clamp(p.size, 0.8, 1.4);
    return p;
}

std::optional<QJsonObject> Prefs::toJson() const
{
    // JSON has no number for NaN or infinity, so the whole record is refused. fromJson never
    // produces such a size; only a direct assignment can.
    if (!std::isfinite(size)) return std::nullopt;
    QJsonObject hot;
    for (auto it = hotKeys.begin(); it != hotKeys.end(); ++it) hot.insert(it.key(), it.value().toJson());
    QJsonObject arrangements;
    for (auto it = dials.begin(); it != dials.end(); ++it) arrangements.insert(it.key(), dialPrefsToJson(it.value()));

    // These names must match the ones in fromJson letter for letter: a mismatch raises no error,
    // the setting just returns to its default at the next read.
    QJsonObject o{
        {QStringLiteral("style"), caseName(style)},
        {QStringLiteral("accent"), accent},
        {QStringLiteral("mode"), caseName(mode)},
        {QStringLiteral("material"), caseName(material)},
        {QStringLiteral("motion"), caseName(motion)},
        {QStringLiteral("size"), size},
        {QStringLiteral("nameInCentre"), nameInCentre},
        {QStringLiteral("namesOnDial"), namesOnDial},
        {QStringLiteral("hoverSound"), caseName(hoverSound)},
        {QStringLiteral("haptic"), haptic},
        {QStringLiteral("quickKeys"), caseName(quickKeys)},
        {QStringLiteral("fileKey"), caseName(fileKey)},
        {QStringLiteral("hotKeys"), hot},
        {QStringLiteral("place"), caseName(place)},
        {QStringLiteral("reveal"), reveal},
        {QStringLiteral("doneSound"), doneSound},
        {QStringLiteral("menuBar"), menuBar},
        {QStringLiteral("language"), caseName(language)},
        {QStringLiteral("onlineMusic"), onlineMusic},
        {QStringLiteral("updates"), updates},
        {QStringLiteral("dials"), arrangements},
        {QStringLiteral("recipes"), recipesToJson(recipes)},
    };
    // Written whatever `place` says, so a chosen folder survives a switch to Downloads and back.
    if (folder) o.insert(QStringLiteral("folder"), *folder);
    return o;
}

// Calls the overload that takes the two tables separately; only `dials` and `recipes` affect the
// result.
Dial arranged(const Dial& dial, const Prefs& prefs)
{
    return arranged(dial, prefs.dials, prefs.recipes);
}

} // namespace kestrove
