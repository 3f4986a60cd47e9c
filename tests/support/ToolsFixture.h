#pragma once

#include "support/JobFolders.h"
#include "tools/JobResult.h"
#include "tools/Placement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrove {

inline void PrintTo(const Move& move, std::ostream* out)
{
    *out << '{' << move.from.toStdString() << " -> " << move.to.toStdString() << '}';
}

} // namespace kestrove

namespace kestrove::test {

using testing::entries;
using testing::readFile;
using testing::writeFile;

// The job folders of one test (support/JobFolders.h) as a fixture.
class ToolsTest : public ::testing::Test, protected testing::JobFolders {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    // A finished temporary result, as an engine leaves it.
    QString tempResult(const QString& extension, const QByteArray& data = "result")
    {
        const QString path = tempURL(ctx, extension);
        writeFile(path, data);
        return path;
    }
};

} // namespace kestrove::test
