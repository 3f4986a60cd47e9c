#pragma once

// A test sometimes needs a second process: one that holds something and is then killed, or
// one whose Qt runs on a real X display while the test program itself is offscreen. Such a
// process is this same test program started again with KESTROVE_TEST_ROLE naming a role
// registered here; it plays that role as soon as gtest starts and exits with its result,
// running no test. A role returns an empty text on success, else what went wrong.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace kestrove::test {

using Role = std::function<QString()>;

inline std::map<std::string, Role>& roles()
{
    static std::map<std::string, Role> table;
    return table;
}

struct RoleRegistration {
    RoleRegistration(const char* name, Role role) { roles()[name] = std::move(role); }
};

class RoleEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QByteArray name = qgetenv("KESTROVE_TEST_ROLE");
        if (name.isEmpty()) return;
        const auto it = roles().find(name.toStdString());
        const QString failure =
            it == roles().end() ? QStringLiteral("no role %1").arg(QString::fromUtf8(name)) : it->second();
        if (!failure.isEmpty()) std::fprintf(stderr, "role %s failed: %s\n", name.constData(), qPrintable(failure));
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(failure.isEmpty() ? 0 : 1);
    }
};

inline const bool roleEnvironmentAdded = (::testing::AddGlobalTestEnvironment(new RoleEnvironment), true);

// Starts this test program in `role` with the extra environment. The child runs the current
// test's filter only so that gtest has something selected and sets up its environments.
inline void startRole(QProcess& process, const char* role, const QProcessEnvironment& extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    env.insert(QStringLiteral("KESTROVE_TEST_ROLE"), QString::fromUtf8(role));
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        info ? QStringLiteral("%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))
             : QStringLiteral("*");
    process.setProcessEnvironment(env);
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--gtest_filter=") + filter});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
}

} // namespace kestrove::test
