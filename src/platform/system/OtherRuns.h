#pragma once

#include <QString>

namespace kestrove::platform {

// Asks another running copy of this program to quit, as a log-out would (SIGTERM), so that
// what it holds (an inhibitor of sleep) is let go by its own ordinary exit. Only a process of
// the same user that runs the same executable is asked; false for any other process, or
// when the signal could not be sent.
bool askOtherRunToQuit(uint pid, const QString& ownExecutable);

} // namespace kestrove::platform
