#pragma once

#include "core/Action.h"

#include <QString>

#include <functional>
#include <optional>

// What the shell asks of the utilities that keep state for the whole run. Each utility serves
// its interface itself; the shell's tests put fakes in their place.

namespace kestrove {

// Keep awake.
class KeepAwakePort {
public:
    virtual ~KeepAwakePort() = default;
    virtual bool isOn() const = 0;
    virtual QString statusText() const = 0;
    // `done` runs on the main thread once it is known whether the computer is kept awake.
    virtual void start(std::optional<double> hours, bool lidToo, std::function<void(bool awake)> done) = 0;
    virtual void stop() = 0;
};

// Keeping the computer awake with the lid closed. Its answers come later, on the main thread.
class LidGuardPort {
public:
    virtual ~LidGuardPort() = default;
    virtual bool isOn() const = 0;
    virtual void start(std::function<void(bool on)> done) = 0;
    virtual void stop() = 0;
    // Whether sleep is held off while the guard of this run is not on.
    virtual void isSleepDisabled(std::function<void(bool disabled)> done) = 0;
    // Lets the computer sleep again; true when it worked.
    virtual void letSleepAgain(std::function<void(bool done)> done) = 0;
};

class FocusPort {
public:
    virtual ~FocusPort() = default;
    virtual bool isOn() const = 0;
    // None when focus mode is on; otherwise the finished text of why it can't be.
    virtual std::optional<QString> start() = 0;
    virtual void stop() = 0;
};

class KeyLockPort {
public:
    enum class Start { locked, needsPermission, failed };
    virtual ~KeyLockPort() = default;
    virtual bool isOn() const = 0;
    virtual Start start() = 0;
    virtual void stop() = 0;
};

// The smaller system tools. Each answers on the main thread; `error` is a finished text.
class SystemToolsPort {
public:
    virtual ~SystemToolsPort() = default;
    // Throws ToolError with the finished text when the sound can't be read or changed.
    virtual bool isOutputMuted() = 0;
    virtual void setOutputMuted(bool muted) = 0;
    virtual void toggleDarkMode(std::function<void(std::optional<QString> error)> done) = 0;
    // `path` none and no error: the user cancelled.
    virtual void captureScreen(ShotKind kind,
                               std::function<void(std::optional<QString> path, std::optional<QString> error)> done) = 0;
    // False when no terminal program could be started.
    virtual bool openTerminal(const QString& path) = 0;
};

} // namespace kestrove
