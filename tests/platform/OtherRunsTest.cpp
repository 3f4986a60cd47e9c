#include "platform/system/OtherRuns.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kestrove::platform;

TEST(OtherRuns, OnlyAnotherRunOfTheSameProgramIsAskedToQuit)
{
    // Another program of the same user is never signalled, whatever the pid says.
    QProcess stranger;
    stranger.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(stranger.waitForStarted());
    EXPECT_FALSE(askOtherRunToQuit(uint(stranger.processId()), QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(stranger.waitForFinished(200)) << "it still runs";

    // Nor is this process itself, nor a pid that runs nothing.
    EXPECT_FALSE(askOtherRunToQuit(uint(QCoreApplication::applicationPid()), QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(askOtherRunToQuit(0, QCoreApplication::applicationFilePath()));

    // The same program is asked, and it ends.
    EXPECT_TRUE(askOtherRunToQuit(uint(stranger.processId()), QStringLiteral("/bin/sleep")) ||
                askOtherRunToQuit(uint(stranger.processId()), QStringLiteral("/usr/bin/sleep")));
    EXPECT_TRUE(stranger.waitForFinished(5000));
}
