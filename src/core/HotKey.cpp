#include "core/HotKey.h"

#include "core/KeyCodes.h"
#include "core/Modifiers.h"
#include "core/Texts.h"

#include <cmath>
#include <limits>

namespace kestrove {

QString title(HotAction action)
{
    switch (action) {
    case HotAction::quickDial: return localize("Quick tools");
    case HotAction::clipboard: return localize("Clipboard");
    case HotAction::focus: return localize("Focus");
    case HotAction::screenshot: return localize("Screenshot");
    }
    return {};
}

HotKey::HotKey(quint16 keyCode, quint64 modifierFlags, const QString& keyName) : code(keyCode), flags(modifierFlags)
{
    const QString held = modifierNames(modifierFlags);
    label = held.isEmpty() ? keyName : held + u'+' + keyName;
}

namespace {

// Keys named by their function, not by what they type: space, return, tab, backspace,
// forward delete and the four arrows.
bool namedByFunction(quint16 code)
{
    switch (code) {
    case 49:
    case 36:
    case 48:
    case 51:
    case 117:
    case 123:
    case 124:
    case 126:
    case 125: return true;
    default: return false;
    }
}

bool printable(const QString& text)
{
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (!c.isPrint()) return false;
    }
    return true;
}

// A whole number of the JSON value within 0...max, or none.
std::optional<quint64> wholeNumber(const QJsonValue& value, double max)
{
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d < 0 || d > max || std::floor(d) != d) return std::nullopt;
    return static_cast<quint64>(d);
}

} // namespace

QString HotKey::keyLabel(const KeyPress& press)
{
    if (press.functionKey >= 1 && press.functionKey <= 35) return QStringLiteral("F%1").arg(press.functionKey);
    if (namedByFunction(press.code)) return keyName(press.code);
    // Escape, Home or Page Up type nothing visible (or a control character); their names
    // stand in for the characters.
    if (printable(press.characters)) return press.characters.toUpper();
    const QString name = keyName(press.code);
    return name.isEmpty() ? QStringLiteral("?") : name;
}

QJsonObject HotKey::toJson() const
{
    return QJsonObject{{QStringLiteral("code"), static_cast<double>(code)},
                       {QStringLiteral("flags"), static_cast<double>(flags)},
                       {QStringLiteral("label"), label}};
}

std::optional<HotKey> HotKey::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto c = wholeNumber(o.value(QStringLiteral("code")), std::numeric_limits<quint16>::max());
    // JSON numbers are doubles: flags are exact up to 2^53, far beyond any modifier bit.
    const auto f = wholeNumber(o.value(QStringLiteral("flags")), 9007199254740992.0);
    const QJsonValue l = o.value(QStringLiteral("label"));
    if (!c || !f || !l.isString()) return std::nullopt;
    HotKey key;
    key.code = static_cast<quint16>(*c);
    key.flags = *f;
    key.label = l.toString();
    return key;
}

} // namespace kestrove
