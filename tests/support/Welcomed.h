#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace kestrove::testing {

// Marks the app as already welcomed in a private config folder, so that a test's app starts
// without the first-run window standing over what the test points at.
inline void markWelcomed(const QString& configHome)
{
    const QString folder = configHome + QStringLiteral("/kestrove");
    QDir().mkpath(folder);
    QFile defaults(folder + QStringLiteral("/defaults.json"));
    if (defaults.open(QIODevice::WriteOnly)) defaults.write("{\"welcomed\": true}\n");
}

} // namespace kestrove::testing
