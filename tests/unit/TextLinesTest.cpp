#include "app/TextLines.h"

#include <gtest/gtest.h>

#include <string>

using app::Lines;

namespace {

struct SplitCase {
    const char* name;
    std::string text;
    Lines lines;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitLinesTest : public testing::TestWithParam<SplitCase> { };

TEST_P(SplitLinesTest, SplitsByTheFileRules)
{
    EXPECT_EQ(app::SplitLines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, SplitLinesTest,
    testing::Values(SplitCase { "Empty", "", {} }, SplitCase { "CrLf", "a\r\nb\r\n", { "a", "b" } },
        SplitCase { "LfOnly", "a\nb\n", { "a", "b" } },
        SplitCase { "CrOnly", "a\rb\r", { "a", "b" } },
        SplitCase { "NoBreakAfterLast", "a\r\nb", { "a", "b" } },
        SplitCase { "EmptyLinesKept", "\r\n\r\nx\r\n\r\n", { "", "", "x", "" } },
        SplitCase { "CrThenCrLf", "a\r\r\nb", { "a", "", "b" } },
        SplitCase { "LfCr", "a\n\rb", { "a", "", "b" } },
        SplitCase { "NulEndsText", std::string("a\r\nb\0c\r\nd", 9), { "a", "b" } },
        SplitCase { "NulFirst", std::string("\0abc", 4), {} },
        SplitCase { "BlanksKept", " a \r\n\tb\t", { " a ", "\tb\t" } },
        SplitCase { "HighBytesKept", "\xE4\xF6\xFC\r\n", { "\xE4\xF6\xFC" } }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(JoinLines, WritesCrLfAfterEveryLineAndReadsBackTheSame)
{
    const Lines lines { "//STARTOPTIONS", "", "x", "" };
    const std::string text = app::JoinLines(lines);
    EXPECT_EQ(text, "//STARTOPTIONS\r\n\r\nx\r\n\r\n");
    EXPECT_EQ(app::SplitLines(text), lines);
}

TEST(ParseDecimal, AcceptsOnlyAWholeDecimalInteger)
{
    EXPECT_EQ(app::ParseDecimal("3"), 3);
    EXPECT_EQ(app::ParseDecimal("-12"), -12);
    EXPECT_EQ(app::ParseDecimal("+7"), 7);
    EXPECT_EQ(app::ParseDecimal("2147483647"), 2147483647);
    for (const char* bad :
        { "", "+", "-", "x", "3x", " 3", "3 ", "1.5", "0x10", "+-1", "99999999999" }) {
        EXPECT_FALSE(app::ParseDecimal(bad).has_value()) << bad;
    }
}

TEST(From, TakesTheTextFromAOneBasedCharacter)
{
    EXPECT_EQ(app::From("LAN=English", 5), "English");
    EXPECT_EQ(app::From("LAN=", 5), "");
    EXPECT_EQ(app::From("LA", 5), "");
    EXPECT_EQ(app::From("PAGE=http://x", 6), "http://x");
}

} // namespace
