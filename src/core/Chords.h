#pragma once

#include "core/Prefs.h"

#include <QChar>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kestrove {

// A key combination that opens a dial where the compositor, not the app, sees the keys (a
// Wayland session): modifiers held alone can't fire a compositor's shortcut while a mouse
// button is held, so each dial's keys become a chord of them with a letter.
struct Chord {
    quint64 flags = 0; // the held modifiers (core/Modifiers.h)
    QChar key;         // an upper-case letter

    // "Alt+Z", "Ctrl+Alt+X": the desktop's way of writing it, the same in both languages.
    QString label() const;
    bool operator==(const Chord&) const = default;
};

// The file key with Z. Shift+Z would take every capital Z typed anywhere and Ctrl+Z every
// program's undo, so those two keys also take Alt: Alt+Shift+Z, Ctrl+Alt+Z.
Chord fileDialChord(FileKey key);
// The quick keys with X ("Ctrl+Alt+X"); none when the quick keys are off.
std::optional<Chord> quickDialChord(QuickKeys keys);

} // namespace kestrove
