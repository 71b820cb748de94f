// The station relay's rules: the stream split into sound and metadata however it is cut, the
// titles read from the blocks, and what the relay plays and saves by content type.
#include "catalogue/IcyMetadata.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using catalogue::icy::Splitter;

// Both callbacks write to the same order string, so a test can check how sound and metadata
// interleave as well as what they contain.
class Collect final : public Splitter::Sink {
public:
    void Sound(std::string_view bytes) override
    {
        sound.append(bytes);
        order += 's';
    }
    void Metadata(std::string_view block) override
    {
        // Copies the bytes, so the blocks can still be read after Feed has returned.
        blocks.emplace_back(block);
        order += 'm';
    }
    std::string sound;
    std::vector<std::string> blocks;
    std::string order; // 's' and 'm' as they came, runs of sound merged below
};

// Builds a block as it stands in the stream: one byte counting units of 16, then the text filled
// up with zeros. The 20 characters of "StreamTitle='A - B';" give (20 + 15) / 16 = 2 units, so 1 +
// 32 = 33 bytes.
std::string Block(const std::string& text)
{
    const std::size_t count = (text.size() + 15) / 16;
    // One byte holds the count, so a text may have at most 255 * 16 = 4080 characters.
    std::string block(1, static_cast<char>(count));
    block += text;
    block.resize(1 + count * 16, '\0');
    return block;
}

// Cutting the stream differently changes how many Sound calls one run takes, so neighbouring 's'
// marks become one. An 'm' is kept each time, and "ssmssm" gives "smsm".
std::string Merged(const std::string& order)
{
    std::string merged;
    for (const char c : order) {
        if (merged.empty() || c != 's' || merged.back() != 's') {
            merged += c;
        }
    }
    return merged;
}

// Eight bytes of sound, a title, eight, an empty block, eight, another title, three.
const std::string kSound = "ABCDEFGHijklmnopQRSTUVWXyz!";
// Needs kSound initialised first, which its place above ensures. The whole is 8 + 33 + 8 + 1 + 8 +
// 49 + 3 = 110 bytes.
const std::string kStream = kSound.substr(0, 8) + Block("StreamTitle='A - B';")
    + kSound.substr(8, 8) + std::string(1, '\0') + kSound.substr(16, 8)
    + Block("StreamTitle='C - D';StreamUrl='';") + kSound.substr(24);

TEST(IcySplitterTest, GivesTheSameSoundAndBlocksHoweverTheStreamIsCut)
{
    // Pieces of 1 cut at every possible place. The first piece of 9 ends just after the length
    // byte, so the count must survive until the next Feed.
    for (const std::size_t piece :
        { std::size_t { 1 }, std::size_t { 3 }, std::size_t { 9 }, kStream.size() }) {
        Collect got;
        // A new splitter for each size, as it carries its position from one Feed to the next. The
        // 8 must match the runs of sound in kStream.
        Splitter splitter(8);
        for (std::size_t at = 0; at < kStream.size(); at += piece) {
            // substr shortens the last piece: with pieces of 3 it starts at 108 and has two bytes.
            splitter.Feed(std::string_view(kStream).substr(at, piece), got);
        }
        EXPECT_EQ(got.sound, kSound) << "pieces of " << piece;
        // Stops here on a wrong count, because the next lines index both blocks.
        ASSERT_EQ(got.blocks.size(), 2u) << "pieces of " << piece;
        EXPECT_EQ(catalogue::icy::StreamTitle(got.blocks[0]), "A - B");
        EXPECT_EQ(catalogue::icy::StreamTitle(got.blocks[1]), "C - D");
        // The empty block yields no Metadata call, so the second and third runs of sound count as
        // one.
        EXPECT_EQ(Merged(got.order), "smsms") << "pieces of " << piece;
    }
}

TEST(IcySplitterTest, WithoutAnIntervalEveryByteIsSound)
{
    Collect got;
    // With interval 0 even the length bytes and the titles come out as sound, unchanged.
    Splitter(0).Feed(kStream, got);
    EXPECT_EQ(got.sound, kStream);
    EXPECT_TRUE(got.blocks.empty());
}

struct TitleCase {
    const char* name;
    std::string block;
    // nullopt means the block names no title, while "" is a title sent empty.
    std::optional<std::string> title;
};
class IcyTitleTest : public testing::TestWithParam<TitleCase> { };

TEST_P(IcyTitleTest, ReadsTheTitleOfABlock)
{
    EXPECT_EQ(catalogue::icy::StreamTitle(GetParam().block), GetParam().title);
}

// A title ends at a quote followed by a semicolon or by the end of the block, so "Guns N' Roses"
// keeps its apostrophe. Bytes that are not UTF-8 are read as Latin-1: \xf6 becomes \xc3\xb6. A
// control character in the value rejects the title. Strings with zeros inside are given their
// length, since a plain literal would stop at the first zero.
INSTANTIATE_TEST_SUITE_P(Blocks, IcyTitleTest,
    testing::Values(TitleCase { "Plain", "StreamTitle='Artist - Song';", "Artist - Song" },
        TitleCase { "Padded", std::string("StreamTitle='A - B';\0\0\0\0", 24), "A - B" },
        TitleCase { "WithUrl", "StreamTitle='A - B';StreamUrl='http://x/?a=1';", "A - B" },
        TitleCase { "UrlFirst", "StreamUrl='';StreamTitle='A - B';", "A - B" },
        TitleCase { "Apostrophes", "StreamTitle='Guns N' Roses - Don't Cry';",
            "Guns N' Roses - Don't Cry" },
        TitleCase { "NoSemicolon", "StreamTitle='A - B'", "A - B" },
        TitleCase { "Empty", "StreamTitle='';", "" },
        TitleCase {
            "Utf8", "StreamTitle='Bj\xc3\xb6rk - J\xc3\xb3ga';", "Bj\xc3\xb6rk - J\xc3\xb3ga" },
        TitleCase { "Latin1", "StreamTitle='Bj\xf6rk - J\xf3ga';", "Bj\xc3\xb6rk - J\xc3\xb3ga" },
        TitleCase { "NoTitle", "StreamUrl='http://x/';", std::nullopt },
        TitleCase { "Noise", std::string("\xc8\xc9\xca\xcb\0\x01 'x';", 12), std::nullopt },
        TitleCase { "ControlInValue", "StreamTitle='A\x01' - B';", std::nullopt },
        TitleCase { "Unterminated", "StreamTitle='A - B", std::nullopt },
        TitleCase { "NoQuote", "StreamTitle=A - B;", std::nullopt }),
    [](const auto& p) { return std::string(p.param.name); });

// The separator is a dash with a blank on either side, and both parts must have text. Otherwise
// the whole string stays the title and the artist is empty, as for " - Title" and "Hyphen-ated".
TEST(IcySongNameTest, SplitsArtistAndTitleAtTheFirstDash)
{
    struct Case {
        const char* sent;
        const char* artist;
        const char* title;
    };
    for (const Case& c :
        { Case { "Artist - Title", "Artist", "Title" }, Case { "A - B - C", "A", "B - C" },
            Case { "Just a title", "", "Just a title" }, Case { " - Title", "", " - Title" },
            Case { "Artist - ", "", "Artist - " }, Case { "Hyphen-ated", "", "Hyphen-ated" } }) {
        const catalogue::icy::SongName name = catalogue::icy::SplitSongName(c.sent);
        EXPECT_EQ(name.artist, c.artist) << c.sent;
        EXPECT_EQ(name.title, c.title) << c.sent;
    }
}

// Letter case and anything after a semicolon in the type do not matter. application/octet-stream
// counts as sound only when the icy flag is set, but playlist types are refused even with it.
// Sound may lack an extension, as audio/x-wav does.
TEST(IcyAnswerTest, RelaysSoundAndNamesTheSongsByType)
{
    struct Case {
        const char* type;
        bool icy;
        bool sound;
        const char* extension;
    };
    for (const Case& c : {
             Case { "audio/mpeg", false, true, ".mp3" },
             Case { "Audio/MPEG; charset=x", false, true, ".mp3" },
             Case { "audio/aacp", true, true, ".aac" },
             Case { "application/ogg", false, true, ".ogg" },
             Case { "audio/ogg", false, true, ".ogg" },
             Case { "audio/x-wav", false, true, "" },
             Case { "application/octet-stream", true, true, "" },
             Case { "application/octet-stream", false, false, "" },
             Case { "video/mp4", false, false, "" },
             Case { "audio/x-mpegurl", true, false, "" },
             Case { "audio/x-scpls", false, false, "" },
             Case { "text/html", false, false, "" },
         }) {
        EXPECT_EQ(catalogue::icy::IsSoundAnswer(c.type, c.icy), c.sound) << c.type << c.icy;
        EXPECT_EQ(catalogue::icy::SongExtension(c.type), c.extension) << c.type;
    }
}

TEST(IcyAnswerTest, AStationIsAskedForAsABrowserWouldAsk)
{
    // The two bytes of the letter and the blank are escaped, the existing %20 is not escaped
    // again, and the part from '#' is dropped.
    EXPECT_EQ(
        catalogue::icy::RequestAddress("http://r.example/M\xc3\xbcsik live.mp3?a=1&b=%20#top"),
        "http://r.example/M%C3%BCsik%20live.mp3?a=1&b=%20");
    EXPECT_EQ(catalogue::icy::RequestAddress("http://r.example/\"<x>`"),
        "http://r.example/%22%3Cx%3E%60");
    EXPECT_EQ(catalogue::icy::RequestAddress("https://r.example:8000/;stream.mp3"),
        "https://r.example:8000/;stream.mp3");
}

} // namespace
