/*
 * Switches the autostart entry on and off in a temporary config folder, and checks that an entry
 * starting another program survives.
 */
#include "platform/desktop/Autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrove::platform;

TEST(Autostart, WritesAndRemovesOnlyItsOwnEntry)
{
    QTemporaryDir root;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path()));
    const QString program = QStringLiteral("/home/ada/My Apps/kestrove");

    EXPECT_FALSE(isAutostartOn(program));
    ASSERT_TRUE(setAutostart(true, program));
    EXPECT_TRUE(isAutostartOn(program));
    EXPECT_FALSE(isAutostartOn(QStringLiteral("/elsewhere/kestrove")));
    QFile entry(autostartEntryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The path holds a space, so Exec has to quote it.
    EXPECT_TRUE(entry.readAll().contains("Exec=\"/home/ada/My Apps/kestrove\"\n"));
    entry.close();
    ASSERT_TRUE(setAutostart(false, program));
    EXPECT_FALSE(QFile::exists(autostartEntryPath()));

    // An entry of the user's own under the same name stays.
    QDir().mkpath(root.filePath("autostart"));
    QFile mine(autostartEntryPath());
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("[Desktop Entry]\nExec=/usr/bin/something\n");
    mine.close();
    // Leaving a foreign entry alone counts as success.
    EXPECT_TRUE(setAutostart(false, program));
    EXPECT_TRUE(QFile::exists(autostartEntryPath()));

    EXPECT_EQ(execValue(QStringLiteral("/opt/k/kestrove")), QStringLiteral("/opt/k/kestrove"));
    // Two layers of escaping: the file holds two backslashes before the dollar sign; reading the
    // string leaves one, and the quoting rule then turns that into a plain dollar sign.
    EXPECT_EQ(execValue(QStringLiteral("/a/$b")), QStringLiteral("\"/a/\\\\$b\""));
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}
