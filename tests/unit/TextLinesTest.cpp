/*
 * Covers the text functions beneath file reading: splitting bytes into lines, decoding them to
 * UTF-8, joining lines again and small helpers for numbers, positions and trimming. One table of
 * line ends runs through both SplitLines and the compact LineStore, which is compared with
 * ReadLines; a second table checks how ReadLines chooses the encoding. A long generated text then
 * compares walking through the store with access by index.
 */
#include "base/TextLines.h"
#include "base/LineStore.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <string>

using app::Lines;

namespace {

// The text is a std::string because two cases contain a NUL, where a C string would end.
struct SplitCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string text;
    Lines lines;
};

// GoogleTest finds this through the namespace of SplitCase, so the two must stay together;
// otherwise a failure prints the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitLinesTest : public testing::TestWithParam<SplitCase> { };

TEST_P(SplitLinesTest, SplitsByTheFileRules)
{
    EXPECT_EQ(app::SplitLines(GetParam().text), GetParam().lines);
}

// The catalogue's compact store reads every file as the plain reader does.
TEST_P(SplitLinesTest, TheLineStoreReadsTheSameLines)
{
    const app::LineStore store(GetParam().text);
    // Compared with ReadLines, not with the lines of the table, because the store decodes as well:
    // the bytes E4 F6 FC stay raw in SplitLines but are held as UTF-8 here.
    EXPECT_EQ(store.ToLines(), app::ReadLines(GetParam().text));
    EXPECT_EQ(store.size(), app::ReadLines(GetParam().text).size());
}

// A break ends a line, so the last one adds no empty line. In "a\r\r\nb" the first CR ends a, and
// the CR LF after it ends an empty line. LF CR is two breaks. The lengths 9 and 4 carry the text
// past its NUL.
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

TEST(LineStore, DecodesAnsiTextAndKeepsMadeLinesWhole)
{
    // The literal is split because the e would otherwise be read as a further hex digit of \xDF.
    EXPECT_EQ(app::LineStore("0Gr\xFC\xDF"
                             "e\r\n")
                  .ToLines(),
        Lines { "0Gr\u00FC\u00DFe" });
    // A line made elsewhere with a break inside stays one line.
    const app::LineStore made = app::LineStore::FromLines({ "0a\nb", "", "#Ux\r" });
    // Each break inside a made line becomes a blank, even at its end, so the number of lines does
    // not change.
    EXPECT_EQ(made.ToLines(), (Lines { "0a b", "", "#Ux " }));
    EXPECT_EQ(app::LineAt(made, 1), "");
    EXPECT_EQ(app::LineAt(made, 3), "") << "past the end reads as an empty line";
}

// Past the checkpoints and past the lengths a byte can hold, by walking and by index.
TEST(LineStore, LongFilesAndLongLinesReadTheSameByWalkAndByIndex)
{
    std::string text;
    // The order matters: after a lone CR comes CR LF. A lone LF there, following an empty line,
    // would join the CR and make one break out of two.
    const char* const breaks[] = { "\r\n", "\n", "\r" };
    for (int i = 0; i < 300; ++i) {
        const std::size_t length = i == 70 ? 70000 : i % 50 == 3 ? 254 + i % 3 : i % 7;
        text += std::string(length, static_cast<char>('a' + i % 26)) + breaks[i % 3];
    }
    const app::LineStore store(text);
    const Lines lines = app::ReadLines(text);
    ASSERT_EQ(store.size(), lines.size());
    EXPECT_EQ(store.ToLines(), lines);
    for (std::size_t i = lines.size(); i-- > 0;) {
        ASSERT_EQ(store[i], lines[i]) << i;
    }
    EXPECT_EQ(*store.At(257), lines[257]);
    EXPECT_EQ(store.At(300), store.end());
}

TEST(JoinLines, WritesCrLfAfterEveryLineAndReadsBackTheSame)
{
    // The list ends with an empty line, which survives only because a break is written after the
    // last line as well.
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
    // A number too large for the result gives no value, not a clipped one.
    for (const char* bad :
        { "", "+", "-", "x", "3x", " 3", "3 ", "1.5", "0x10", "+-1", "99999999999" }) {
        EXPECT_FALSE(app::ParseDecimal(bad).has_value()) << bad;
    }
}

TEST(From, TakesTheTextFromAOneBasedCharacter)
{
    // "LAN=" has four characters, so the value starts at 5. A start past the end gives an empty
    // text.
    EXPECT_EQ(app::From("LAN=English", 5), "English");
    EXPECT_EQ(app::From("LAN=", 5), "");
    EXPECT_EQ(app::From("LA", 5), "");
    EXPECT_EQ(app::From("PAGE=http://x", 6), "http://x");
}

TEST(LineAt, PastTheEndIsAnEmptyLine)
{
    const Lines lines { "0Radio", "#Uhttp://r" };
    EXPECT_EQ(app::LineAt(lines, 1), "#Uhttp://r");
    EXPECT_EQ(app::LineAt(lines, 2), "");
    EXPECT_EQ(app::LineAt(Lines {}, 0), "");
}

TEST(AsciiLower, LowersOnlyTheAsciiLetters)
{
    EXPECT_EQ(app::AsciiLower("[PlayList] File1=X.TLF"), "[playlist] file1=x.tlf");
    // Single-byte text keeps its other letters whatever the locale: Windows-1252 "Ä", UTF-8 "Ä".
    EXPECT_EQ(app::AsciiLower("\xC4Z\xC3\x84"), "\xC4z\xC3\x84");
}

TEST(Trimmed, TakesTheGivenCharactersOffBothEnds)
{
    EXPECT_EQ(app::Trimmed(" \t key = value\r\n"), "key = value");
    EXPECT_EQ(app::Trimmed(" \t\r\n"), "");
    EXPECT_EQ(app::Trimmed(""), "");
    // Given only the blank, trimming stops at the tab, which then stays at the end.
    EXPECT_EQ(app::Trimmed("  Radio\tEins\t ", " "), "Radio\tEins\t");
}

} // namespace

struct DecodeCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadLinesTest : public testing::TestWithParam<DecodeCase> { };

// Linux editors save UTF-8; older files are Windows-1252. Either way the program holds UTF-8.
TEST_P(ReadLinesTest, ValidUtf8StaysAndAnythingElseIsWindows1252)
{
    EXPECT_EQ(app::ReadLines(GetParam().bytes), GetParam().lines);
}

// In Windows-1252 the byte DC becomes C3 9C and 80 becomes the euro sign E2 82 AC. Overlong forms,
// surrogates and cut sequences are not valid UTF-8, so each of their bytes is read as a character
// of its own. Some literals are split because "be" would continue the hex escape.
INSTANTIATE_TEST_SUITE_P(Encodings, ReadLinesTest,
    testing::Values(
        DecodeCase { "Ascii", "0Radio\r\n#Uhttp://a/b\r\n", { "0Radio", "#Uhttp://a/b" } },
        DecodeCase { "Utf8",
            "0\xC3\x9C"
            "ber Caf\xC3\xA9\r\n#Uhttp://a/M\xC3\xBCsik.mp3\r\n",
            { "0\xC3\x9C"
              "ber Caf\xC3\xA9",
                "#Uhttp://a/M\xC3\xBCsik.mp3" } },
        DecodeCase { "Windows1252",
            "0\xDC"
            "ber Caf\xE9 \x80\r\n",
            { "0\xC3\x9C"
              "ber Caf\xC3\xA9 \xE2\x82\xAC" } },
        // One stray byte makes the whole file Windows-1252, also its UTF-8-looking pairs.
        DecodeCase {
            "MixedIsWindows1252", "\xC3\xA9\r\n\xE9\r\n", { "\xC3\x83\xC2\xA9", "\xC3\xA9" } },
        DecodeCase { "OverlongIsNotUtf8", "\xC0\xAF", { "\xC3\x80\xC2\xAF" } },
        DecodeCase { "SurrogateIsNotUtf8", "\xED\xA0\x80", { "\xC3\xAD\xC2\xA0\xE2\x82\xAC" } },
        DecodeCase { "CutShortSequence", "ab\xE2\x82", { "ab\xC3\xA2\xE2\x80\x9A" } },
        DecodeCase { "FourByteUtf8", "\xF0\x9F\x8E\xB5", { "\xF0\x9F\x8E\xB5" } }),
    [](const auto& p) { return std::string(p.param.name); });
