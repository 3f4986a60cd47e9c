#pragma once

#include "core/RawValues.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kestrove {

// The four functions that can have a global shortcut. The position of a case is the number
// its shortcut is registered under, so the order must not change.
enum class HotAction { quickDial, clipboard, focus, screenshot };

template <>
struct RawValues<HotAction> {
    static constexpr std::array names{"quickDial", "clipboard", "focus", "screenshot"};
};

QString title(HotAction action);

// What the shortcut recorder knows of one key press.
struct KeyPress {
    quint16 code = 0;    // stored key code of the key's position (core/KeyCodes.h)
    int functionKey = 0; // 1 to 35 for the keys F1 to F35, else 0
    QString characters;  // what the key types without any modifier held; empty if nothing
};

// One global shortcut as stored in the settings: {"code", "flags", "label"}.
struct HotKey {
    quint16 code = 0;  // position of the key (core/KeyCodes.h)
    quint64 flags = 0; // the held modifiers (core/Modifiers.h)
    QString label;     // shown as it stands, for instance "Ctrl+Alt+K"

    HotKey() = default;
    // The label is the held modifiers, then the key name: "Ctrl+Alt" and "K" give "Ctrl+Alt+K".
    HotKey(quint16 keyCode, quint64 modifierFlags, const QString& keyName);

    // The name of the pressed key, for the constructor: "F13" for a function key, the
    // desktop's name for the keys that type nothing visible or whose character says little
    // ("Space", "Return", "Left"), otherwise what the key types, upper-cased ("Q" for q).
    // "?" when nothing names it.
    static QString keyLabel(const KeyPress& press);

    QJsonObject toJson() const;
    // All three keys are required with their types; anything else gives none.
    static std::optional<HotKey> fromJson(const QJsonValue& value);

    bool operator==(const HotKey&) const = default;
};

} // namespace kestrove
