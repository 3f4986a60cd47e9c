#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrove {

// The desktop's own programs that the dial hands work to where the desktop has no service an
// app may call: its emoji picker, its sender to nearby devices.
struct DesktopProgram {
    QString program;         // looked up on PATH
    QStringList arguments;   // before the files
    bool filePerRun = false; // takes one file at a time: one run for each
};

// GNOME Characters, the Plasma emoji selector, IBus's emoji picker, in that order.
const std::vector<DesktopProgram>& emojiPickers();
// KDE Connect's share, then Bluetooth's sender; each asks the user for the device itself.
const std::vector<DesktopProgram>& nearbySenders();

// The first of `programs` that is installed on PATH; none when none is.
std::optional<DesktopProgram> firstInstalled(const std::vector<DesktopProgram>& programs);

// Starts the program on its own, with the files as absolute paths (so that no name is taken for
// one of its options). True when every run started.
bool startDesktopProgram(const DesktopProgram& program, const QStringList& files = {});

} // namespace kestrove
