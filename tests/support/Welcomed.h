#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

// The same, with the settings the app starts with (Prefs::toJson): the file that holds them is
// the one that says the app was welcomed, and writing one must not lose the other.
inline bool markWelcomed(const QString& configHome, const QJsonObject& prefs)
{
    const QString folder = configHome + QStringLiteral("/kestrove");
    QDir().mkpath(folder);
    QFile defaults(folder + QStringLiteral("/defaults.json"));
    const QByteArray text = QJsonDocument(QJsonObject{{"welcomed", true}, {"prefs", prefs}}).toJson();
    return defaults.open(QIODevice::WriteOnly) && defaults.write(text) == text.size();
}

} // namespace kestrove::testing
