#include "platform/ParameterText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> arguments;
};

class SplitParameterTextTest : public testing::TestWithParam<SplitCase> { };

TEST_P(SplitParameterTextTest, SplitsAsTheWindowsCommandLineParser)
{
    EXPECT_EQ(platform::SplitParameterText(GetParam().text), GetParam().arguments)
        << "text: [" << GetParam().text << "]";
}

// Each backslash and quote rule, then texts as the converters are given them.
INSTANTIATE_TEST_SUITE_P(Rules, SplitParameterTextTest,
    testing::Values(SplitCase { "", {} }, SplitCase { " \t ", {} },
        SplitCase { "a b\tc", { "a", "b", "c" } }, SplitCase { "  a   b  ", { "a", "b" } },
        SplitCase { "\"a b\" c", { "a b", "c" } }, SplitCase { "x\"a b\"y z", { "xa by", "z" } },
        SplitCase { "\"\"", { "" } }, SplitCase { "a \"\" b", { "a", "", "b" } },
        SplitCase { "\"unclosed  blanks", { "unclosed  blanks" } },
        // Backslashes are literal unless they come before a quote.
        SplitCase { "a\\b c\\\\d e\\", { "a\\b", "c\\\\d", "e\\" } },
        SplitCase { "\"C:\\My Files\\\\\" next", { "C:\\My Files\\", "next" } },
        // 2n backslashes before a quote: n of them, and the quote groups.
        SplitCase { "a\\\\\"b c\"", { "a\\b c" } },
        // 2n+1: n of them and a literal quote.
        SplitCase { "a\\\"b c", { "a\"b", "c" } }, SplitCase { "a\\\\\\\"b", { "a\\\"b" } },
        SplitCase { "\"a \\\" b\"", { "a \" b" } },
        // A doubled quote inside a group is a literal quote and ends the group.
        SplitCase { "\"a\"\"b c\"", { "a\"b", "c" } }, SplitCase { "\"a\"\"\" b", { "a\" b" } },
        SplitCase { "\"\"\"", { "\"" } }, SplitCase { "\"\"\"a\"\"\"", { "\"a\"" } },
        SplitCase { "a\"\"b", { "ab" } },
        SplitCase { "-i \"/home/u/My Files/Clip \\\"1\\\".flv\" -o out.avi",
            { "-i", "/home/u/My Files/Clip \"1\".flv", "-o", "out.avi" } },
        SplitCase { "-y -i \"/p/MyFiles/a b.flv\" -ab 56 -ar 22050 -b 500 \"/p/MyFiles/a b.mpg\"",
            { "-y", "-i", "/p/MyFiles/a b.flv", "-ab", "56", "-ar", "22050", "-b", "500",
                "/p/MyFiles/a b.mpg" } },
        // No shell: its characters are plain text.
        SplitCase {
            "$(touch x) `id` ; | & > *", { "$(touch", "x)", "`id`", ";", "|", "&", ">", "*" } }));

} // namespace
