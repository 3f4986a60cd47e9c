#include "core/Format.h"

#include <gtest/gtest.h>

using namespace kestrove;

TEST(FormatText, FillsEachPlaceholderKind)
{
    struct Case {
        QString format;
        std::vector<FormatArg> args;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"%d files", {3LL}, "3 files"},
        {"%lld bytes", {1234567890123LL}, "1234567890123 bytes"},
        {"%@ copied", {QString("Path")}, "Path copied"},
        {"%.1f MB", {2.24}, "2.2 MB"},
        {"%.1f MB", {2.35}, "2.4 MB"},
        {"#%02X%02X%02X", {255LL, 7LL, 0LL}, "#FF0700"},
        {"%d:%04.1f", {2LL, 5.34}, "2:05.3"},
        {"100%% done", {}, "100% done"},
        {"%d of %d failed: %@", {2LL, 5LL, QString("No")}, "2 of 5 failed: No"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatText(c.format, c.args), c.expected) << c.format.toStdString();
}

TEST(FormatText, PositionalPlaceholdersReorderValues)
{
    EXPECT_EQ(format("%2$d dosyadan %1$d tanesi olmadı: %3$@", 2, 5, QString("bozuk")),
              "5 dosyadan 2 tanesi olmadı: bozuk");
    EXPECT_EQ(format("%2$@ %1$@", QString("a"), QString("b")), "b a");
}

TEST(FormatText, LeavesUnknownOrUnfilledPlaceholdersHarmless)
{
    // A literal percent sign that is no placeholder stays as written.
    EXPECT_EQ(format("below 20% battery"), "below 20% battery");
    // A missing value is dropped, never read from beyond the list.
    EXPECT_EQ(format("%d and %d", 1), "1 and ");
    // A text value for a number placeholder is not guessed at.
    EXPECT_EQ(format("%d!", QString("x")), "!");
}
