#include "core/Chords.h"

#include "core/Modifiers.h"

namespace kestrove {

QString Chord::label() const
{
    const QString held = modifierNames(flags);
    return held.isEmpty() ? QString(key) : held + u'+' + key;
}

// Letters on the left of the keyboard, reached with the hand off the mouse, that few programs
// use with these modifiers (Alt+D is a browser's address bar, Alt+Space the launcher's).
Chord fileDialChord(FileKey key)
{
    quint64 flags = modifierMask(key);
    if (key != FileKey::option) flags |= modifier::option;
    return Chord{flags, u'Z'};
}

std::optional<Chord> quickDialChord(QuickKeys keys)
{
    if (keys == QuickKeys::off) return std::nullopt;
    return Chord{modifierMask(keys), u'X'};
}

} // namespace kestrove
