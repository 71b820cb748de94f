/*
 * Checks how a title or any other text is turned into a file name stem that can be stored on disk.
 * Every row of the table gives an input and the exact stem expected, and the one test body adds
 * rules that hold for all rows: valid UTF-8, bounded length, no refused characters, and a second
 * pass that changes nothing.
 */
#include "base/FileStem.h"
#include "base/Ansi.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct StemCase {
    const char* what;
    std::string name;
    std::string stem;
};

// googletest finds this by argument lookup and prints the row's label in place of the struct's raw
// bytes.
void PrintTo(const StemCase& c, std::ostream* os)
{
    *os << c.what;
}

class FileStemTest : public testing::TestWithParam<StemCase> { };

TEST_P(FileStemTest, MakesTheNameSafeAndIsStable)
{
    const StemCase& c = GetParam();
    const std::string stem = downloads::FileStem(c.name);
    EXPECT_EQ(stem, c.stem);
    // Feeding the stem back catches a replacement or a cut whose result would itself need
    // changing.
    EXPECT_EQ(downloads::FileStem(stem), stem) << "a stem is a safe name and stays as it is";
    EXPECT_TRUE(app::IsValidUtf8(stem));
    EXPECT_LE(stem.size(), downloads::kMaxStemBytes);
    EXPECT_EQ(stem.find_first_of("/\\<>:\"|?*\x7f"), std::string::npos);
    for (const char ch : stem) {
        // The cast matters where char is signed: the bytes of a non-ASCII character would be
        // negative and fail the comparison.
        EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
    }
}

// With a 2-byte character after it the name is 201 bytes long, so the whole character goes and 199
// bytes remain.
const std::string kA199(199, 'a');

// A refused character becomes one underscore, so the 2-byte control C2 85 gives one, while bytes
// that are not UTF-8 give one each: ED A0 80 becomes three. Literals are split before a "b"
// because a hex escape would take that letter as another digit. In the last row the slashes are
// replaced first and the cut follows: 150 underscores leave room for 50 of the 100 letters.
INSTANTIATE_TEST_SUITE_P(Rules, FileStemTest,
    testing::Values(
        StemCase { "plain", "Artist - Song (live) [HD], 2008", "Artist - Song (live) [HD], 2008" },
        StemCase { "non-ASCII kept", "Grüße ☃ 日本 🎵", "Grüße ☃ 日本 🎵" },
        StemCase { "dots inside and leading kept", ".hidden...name.", ".hidden...name." },
        StemCase { "three dots are a name", "...", "..." },
        StemCase { "path separators", "../a/b\\c", ".._a_b_c" },
        StemCase { "characters Windows refuses", "a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h" },
        StemCase { "C0 controls and DEL", "t\tb\nc\rd\x01\x1f\x7f", "t_b_c_d___" },
        StemCase { "NUL", std::string("a\0b", 3), "a_b" },
        StemCase { "C1 controls",
            "a\xC2\x85"
            "b\xC2\x9F",
            "a_b_" },
        StemCase { "U+00A0 is no control",
            "a\xC2\xA0"
            "b",
            "a\xC2\xA0"
            "b" },
        StemCase { "bytes that are not UTF-8", "caf\xE9 \xC0\xAF \xED\xA0\x80", "caf_ __ ___" },
        StemCase { "sequence cut short at the end", "x\xE2\x82", "x__" },
        StemCase { "empty", "", "_" }, StemCase { "dot", ".", "_" },
        StemCase { "dot dot", "..", "__" }, StemCase { "only refused characters", "/", "_" },
        StemCase { "200 bytes stay", std::string(200, 'b'), std::string(200, 'b') },
        StemCase { "over 200 bytes cut", std::string(250, 'b'), std::string(200, 'b') },
        StemCase { "a 2-byte character that would cross 200 is left out", kA199 + "é", kA199 },
        StemCase { "a 4-byte character that would cross 200 is left out",
            std::string(197, 'a') + "🎵x", std::string(197, 'a') },
        StemCase { "a character ending at 200 stays", std::string(198, 'a') + "é",
            std::string(198, 'a') + "é" },
        StemCase { "cut after replacing", std::string(150, '/') + std::string(100, 'c'),
            std::string(150, '_') + std::string(50, 'c') }));

} // namespace
