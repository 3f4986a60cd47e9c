#pragma once

#include "core/Dial.h"
#include "core/DialArrangement.h"
#include "core/HotKey.h"
#include "core/RawValues.h"
#include "core/Recipe.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kestrove {

// The setting enumerations. Each is stored as its case name ("classic", "optionCommand").
enum class DialStyle { classic, orbit, tiles, bloom, line };
enum class DialMode { light, dark, automatic }; // stored "auto": follows the desktop
enum class DialMaterial { solid, frosted, clear };
enum class DialMotion { pop, turn, fade, none };
enum class HoverSound { off, soft, tick, drop };
enum class QuickKeys { optionCommand, controlOption, controlCommand, shiftOption, off };
enum class FileKey { option, shift, control };
enum class SavePlace { beside, downloads, folder };
enum class AppLanguage { system, english, turkish };

template <>
struct RawValues<DialStyle> {
    static constexpr std::array names{"classic", "orbit", "tiles", "bloom", "line"};
};
template <>
struct RawValues<DialMode> {
    static constexpr std::array names{"light", "dark", "auto"};
};
template <>
struct RawValues<DialMaterial> {
    static constexpr std::array names{"solid", "frosted", "clear"};
};
template <>
struct RawValues<DialMotion> {
    static constexpr std::array names{"pop", "turn", "fade", "none"};
};
template <>
struct RawValues<HoverSound> {
    static constexpr std::array names{"off", "soft", "tick", "drop"};
};
template <>
struct RawValues<QuickKeys> {
    static constexpr std::array names{"optionCommand", "controlOption", "controlCommand", "shiftOption", "off"};
};
template <>
struct RawValues<FileKey> {
    static constexpr std::array names{"option", "shift", "control"};
};
template <>
struct RawValues<SavePlace> {
    static constexpr std::array names{"beside", "downloads", "folder"};
};
template <>
struct RawValues<AppLanguage> {
    static constexpr std::array names{"system", "english", "turkish"};
};

// Display titles for the settings and welcome windows.
QString title(AppLanguage language); // localize("Same as the system"), "English", "Türkçe"
QString title(DialStyle style);      // localize of "Classic", "Orbit", "Tiles", "Bloom", "Line"
QString title(QuickKeys keys);       // "Alt+Super", "Ctrl+Alt", "Ctrl+Super", "Alt+Shift"; localize("Off")
QString title(FileKey key);          // "Alt", "Shift", "Ctrl"

// The modifier bits (core/Modifiers.h) held to open the quick dial; 0 for off.
quint64 modifierMask(QuickKeys keys);
// The modifier bit that opens the file dial during a drag.
quint64 modifierMask(FileKey key);

// Every user setting, with its default.
struct Prefs {
    DialStyle style = DialStyle::classic;
    QString accent = QStringLiteral("#FF6B52"); // hex colour text, read with colorFromHex
    DialMode mode = DialMode::dark;
    DialMaterial material = DialMaterial::solid;
    DialMotion motion = DialMotion::pop;
    double size = 1.0; // scale of the dial, 0.8 to 1.4
    bool nameInCentre = true;
    bool namesOnDial = false;
    HoverSound hoverSound = HoverSound::off;
    bool haptic = true; // kept and stored; there is no haptic device here
    QuickKeys quickKeys = QuickKeys::optionCommand;
    FileKey fileKey = FileKey::option;
    QMap<QString, HotKey> hotKeys; // by the case name of a HotAction
    SavePlace place = SavePlace::beside;
    std::optional<QString> folder; // the chosen results folder, for place folder
    bool reveal = false;           // show the results in the file manager
    bool doneSound = false;
    bool menuBar = true; // the tray icon is shown
    AppLanguage language = AppLanguage::system;
    bool onlineMusic = false;
    bool updates = true;
    QMap<QString, DialPrefs> dials; // by the dial's key
    QList<Recipe> recipes = {defaultRecipe()};

    // The folder file results go to: none beside the originals, the Downloads folder (which
    // the desktop names, given by the caller), or the chosen folder. A chosen folder that is
    // missing or not an absolute path counts as none, so results then go beside their originals.
    std::optional<QString> saveFolderURL(const QString& downloadsFolder) const;

    // The stored form: one JSON object keyed by the field names. Every key but "folder" is
    // written; "folder" only when there is one. None when the record can't be written (a size
    // that is not a finite number).
    std::optional<QJsonObject> toJson() const;

    // Reads a stored form key by key: a key that is missing, null, of another type or names no
    // case keeps its default. "hotKeys" and "dials" are read whole (one bad entry and the whole
    // table keeps its default); in "recipes" a bad recipe is skipped alone. "size" is clamped
    // to 0.8...1.4. None when the value is no JSON object.
    static std::optional<Prefs> fromJson(const QJsonValue& value);

    friend bool operator==(const Prefs&, const Prefs&) = default;
};

// The dial as the user sees it with these settings: its recipe slice and its saved arrangement.
Dial arranged(const Dial& dial, const Prefs& prefs);

} // namespace kestrove
