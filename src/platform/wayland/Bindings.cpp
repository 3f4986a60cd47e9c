#include "platform/wayland/Bindings.h"

#include "platform/wayland/DialTriggerService.h"

#include <QStringList>

#include <utility>

namespace kestrove::platform {

namespace {

struct ModifierNames {
    quint64 bit;
    const char* sway;
    const char* hyprland;
    const char* kwin;
};
constexpr ModifierNames modifierNames[] = {
    {chordmod::command, "Mod4", "SUPER", "Meta"},
    {chordmod::control, "Ctrl", "CTRL", "Ctrl"},
    {chordmod::option, "Mod1", "ALT", "Alt"},
    {chordmod::shift, "Shift", "SHIFT", "Shift"},
};

QStringList held(quint64 flags, const char* ModifierNames::*name)
{
    QStringList names;
    for (const ModifierNames& m : modifierNames) {
        if (flags & m.bit) names << QString::fromLatin1(m.*name);
    }
    return names;
}

// GNOME's order (its accelerator parser takes any, but writes this one).
constexpr std::pair<quint64, const char*> gnomeModifiers[] = {
    {chordmod::shift, "<Shift>"},
    {chordmod::control, "<Control>"},
    {chordmod::option, "<Alt>"},
    {chordmod::command, "<Super>"},
};

} // namespace

QString triggerCommand(DialTrigger::Dial dial)
{
    // Waits for the answer: the service asks the bus whose the call is, which it can't once a
    // caller that sent and left has gone.
    return QStringLiteral("dbus-send --session --print-reply --type=method_call --dest=%1 %2 %3.Open string:%4")
        .arg(QString::fromLatin1(kTriggerBusName), QString::fromLatin1(kTriggerObjectPath),
             QString::fromLatin1(kTriggerInterface), dialName(dial));
}

QString swayBinding(const KeyChord& chord, DialTrigger::Dial dial)
{
    // sway names the key by its lower-case symbol even with Shift held.
    const QStringList keys = held(chord.flags, &ModifierNames::sway) << QString(chord.key.toLower());
    return QStringLiteral("bindsym %1 exec %2").arg(keys.join(u'+'), triggerCommand(dial));
}

QString hyprlandBinding(const KeyChord& chord, DialTrigger::Dial dial)
{
    return QStringLiteral("bind = %1, %2, exec, %3")
        .arg(held(chord.flags, &ModifierNames::hyprland).join(u' '), QString(chord.key.toUpper()),
             triggerCommand(dial));
}

QString kwinShortcut(const KeyChord& chord)
{
    return (held(chord.flags, &ModifierNames::kwin) << QString(chord.key.toUpper())).join(u'+');
}

QString gnomeAccelerator(const KeyChord& chord)
{
    QString accelerator;
    for (const auto& [bit, name] : gnomeModifiers) {
        if (chord.flags & bit) accelerator += QLatin1String(name);
    }
    return accelerator + chord.key.toLower();
}

} // namespace kestrove::platform
