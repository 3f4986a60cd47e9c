#include "core/Modifiers.h"

#include <QStringList>

namespace kestrove {

QString modifierNames(quint64 flags)
{
    struct Name {
        quint64 bit;
        const char* text;
    };
    // Ctrl, Alt, Shift, Super: the order in which Qt and the common desktops write shortcuts.
    static constexpr Name names[] = {{modifier::control, "Ctrl"},
                                     {modifier::option, "Alt"},
                                     {modifier::shift, "Shift"},
                                     {modifier::command, "Super"}};
    QStringList held;
    for (const Name& n : names) {
        if ((flags & n.bit) == n.bit) held << QString::fromLatin1(n.text);
    }
    return held.join(u'+');
}

} // namespace kestrove
