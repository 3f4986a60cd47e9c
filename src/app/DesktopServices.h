#pragma once

#include "app/ShellPorts.h"

#include <memory>

class QObject;

namespace kestrove {

// The desktop as the shell uses it: the pointer and the keyboard's modifiers through Qt, the
// clipboard, the file manager, the event sounds, the file choosers, the XDG folders and the
// displays' power.
std::unique_ptr<DesktopPort> makeDesktopServices();

// Workers from Qt's global pool; what they hand back runs on the main thread's event loop,
// and is dropped when `context` is gone by then. Delays run there too.
std::unique_ptr<ShellThreads> makeShellThreads(QObject* context);

// Qt's keyboard modifiers as the stored modifier bits (Alt is option, Meta is command).
quint64 modifierFlags(Qt::KeyboardModifiers modifiers);

} // namespace kestrove
