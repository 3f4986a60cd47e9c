#pragma once

#include <algorithm>

// Runs one test of the current test program again in a child process with another Qt platform
// set-up (several offscreen screens, or an X server), since a process has one platform for
// its whole life.

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace kestrove::childrun {

inline constexpr const char* childVariable = "KESTROVE_TEST_CHILD";

// True in the child started by runChild.
inline bool inChild()
{
    return qEnvironmentVariableIsSet(childVariable);
}

// The name of the running test, as --gtest_filter wants it.
inline QString currentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
}

struct ChildResult {
    int exitCode = -1;
    QString output;
};

// Runs the current test in a child with the environment changed by `environment`. The limit
// grows by KESTROVE_TEST_TIME_SCALE where a build runs slower on purpose (the sanitizer build).
inline ChildResult runChild(const QProcessEnvironment& environment, int timeLimitMs = 120000)
{
    const int scale = std::clamp(qEnvironmentVariableIntValue("KESTROVE_TEST_TIME_SCALE"), 1, 10);
    timeLimitMs *= scale;
    QProcess child;
    QProcessEnvironment env = environment;
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + currentTestName()});
    ChildResult result;
    if (!child.waitForFinished(timeLimitMs)) {
        child.kill();
        child.waitForFinished();
        result.output = QString::fromLocal8Bit(child.readAll()) + QStringLiteral("\n(time limit reached)");
        return result;
    }
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.output = QString::fromLocal8Bit(child.readAll());
    return result;
}

// Runs the current test in a child on the offscreen platform with these screens (the first is
// the primary one). The configuration file lives in `folder`.
inline ChildResult runWithScreens(const QList<QRect>& screens, const QTemporaryDir& folder)
{
    QJsonArray list;
    int i = 0;
    for (const QRect& r : screens)
        list.append(QJsonObject{{"name", QStringLiteral("screen%1").arg(i++)},
                                {"x", r.x()},
                                {"y", r.y()},
                                {"width", r.width()},
                                {"height", r.height()},
                                {"logicalDpi", 96},
                                {"logicalBaseDpi", 96},
                                {"dpr", 1.0}});
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(QJsonDocument(QJsonObject{{"screens", list}}).toJson());
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    return runChild(env);
}

} // namespace kestrove::childrun
