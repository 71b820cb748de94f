/*
 * Checks the pieces of a relay that fetches streams for a playback page, on plain strings and
 * without a network. The sources are read out of the built page and opened as a session under a
 * token. Find then turns a request into an address to fetch or to resolve. Addresses named inside
 * a relayed playlist are rewritten through a callback, and Admit gives such an address a numbered
 * path within its load. Close ends all of that for one token and leaves the others alone.
 */
#include "catalogue/StreamRelay.h"
#include "catalogue/PlaybackPage.h"

#include <gtest/gtest.h>

namespace {

namespace relay = catalogue::relay;

TEST(StreamRelay, PageSourcesAreTheAddressesThePageWasBuiltWith)
{
    // The quote, & and angle brackets have a meaning in markup, so they must survive being written
    // into the page and read back.
    for (const char* address : { "http://tv.example/live/index.m3u8", "http://x/?a=1&b=\"2\"<3>",
             " http://x/a.m3u8 ", "/home/me/Müsik.mp3", "" }) {
        const auto page = catalogue::BuildPlaybackPage(catalogue::kWindowsMedia, address);
        ASSERT_TRUE(page.has_value());
        std::string trimmed(address);
        // For the empty address both searches give npos: the first erase clears nothing, and npos
        // + 1 wraps to 0 in the second, which is valid on an empty string. One empty source is
        // then expected, not an empty list.
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        EXPECT_EQ(relay::PageSources(*page), std::vector<std::string> { trimmed }) << address;
    }
    EXPECT_TRUE(relay::PageSources("<body></body>").empty());
}

// Each address a playlist names becomes what the relay gives for it; the rest stays byte for
// byte.
TEST(StreamRelay, PlaylistAddressesAreRelayed)
{
    // Stands in for the relay: the angle brackets show exactly which characters were taken as an
    // address, and no value means that the address stays as it is.
    const auto mark = [](std::string_view address) -> std::optional<std::string> {
        if (address.starts_with("data:")) {
            return std::nullopt;
        }
        return "<" + std::string(address) + ">";
    };
    struct Case {
        const char* text;
        const char* relayed;
    };
    // Only whole address lines and the URI attributes of certain tags are replaced, so the URI in
    // the EXTINF title stays. Blanks around an address line go, while the one inside "seg 1.ts" is
    // part of the address. A comma within quotes does not end an attribute, as GROUP-ID="a,b" and
    // "k?a=1,2" show. A byte order mark, the kind of line end and a missing last line end are all
    // kept.
    for (const Case& c :
        {
            // A media playlist with CR LF, a blank line, a comment and a key without address.
            Case { "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n\r\n# note a.ts\r\n"
                   "#EXT-X-KEY:METHOD=NONE\r\n#EXTINF:2.0,URI=\"title\"\r\nseg 1.ts\r\n"
                   "  http://cdn/seg2.ts?t=1  \r\n#EXT-X-ENDLIST\r\n",
                "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n\r\n# note a.ts\r\n"
                "#EXT-X-KEY:METHOD=NONE\r\n#EXTINF:2.0,URI=\"title\"\r\n<seg 1.ts>\r\n"
                "<http://cdn/seg2.ts?t=1>\r\n#EXT-X-ENDLIST\r\n" },
            // A variant playlist: the variants, an audio rendition and an I-frame playlist.
            Case {
                "\xEF\xBB\xBF#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a,b\",URI=\"au/x.m3u8\","
                "NAME=\"en\"\n#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"avc1,mp4a\"\nlow/i.m3u8\n"
                "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=2,URI=\"if.m3u8\"\n",
                "\xEF\xBB\xBF#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a,b\",URI=\"<au/x.m3u8>\","
                "NAME=\"en\"\n#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"avc1,mp4a\"\n<low/i.m3u8>\n"
                "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=2,URI=\"<if.m3u8>\"\n" },
            // Keys and the initialisation section; an address the relay leaves alone, no last
            // line end.
            Case { "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k?a=1,2\",IV=0x1\n"
                   "#EXT-X-MAP:URI=\"data:x\",BYTERANGE=\"10@0\"\n#EXT-X-MAP:URI=\"init.mp4\"\n"
                   "s.m4s",
                "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"<k?a=1,2>\",IV=0x1\n"
                "#EXT-X-MAP:URI=\"data:x\",BYTERANGE=\"10@0\"\n#EXT-X-MAP:URI=\"<init.mp4>\"\n"
                "<s.m4s>" },
        }) {
        const std::optional<std::string> out = relay::RewritePlaylist(c.text, mark);
        ASSERT_TRUE(out.has_value()) << c.text;
        EXPECT_EQ(*out, c.relayed);
    }
    // The text has to start with #EXTM3U, with at most a byte order mark before it; one leading
    // blank is enough for no value.
    for (const char* notPlaylist : { "", "ID3\x03...", " #EXTM3U\nx.ts", "<html>#EXTM3U" }) {
        EXPECT_FALSE(relay::RewritePlaylist(notPlaylist, mark).has_value()) << notPlaylist;
    }
}

TEST(StreamRelay, ResolverAnswerForThePlayer)
{
    using Kind = relay::ResolverAnswer::Kind;
    struct Case {
        const char* body;
        Kind kind;
        const char* text;
    };
    // The first line must be exactly 200, so "200 " with a blank is a refusal and is itself
    // returned as the reason. The second line must be a web address, its scheme in any case, and
    // further lines are ignored. An empty first line counts as an empty answer even when an
    // address follows.
    for (const Case& c : {
             Case { "200\r\nhttp://cdn/v.mp4\r\nmore\r\n", Kind::File, "http://cdn/v.mp4" },
             Case { "200\nHTTPS://cdn/v.m3u8", Kind::File, "HTTPS://cdn/v.m3u8" },
             Case { "404 no progressive format\n", Kind::Refusal, "404 no progressive format" },
             Case { "200 \nhttp://cdn/v.mp4\n", Kind::Refusal, "200 " },
             Case { "200\nfile:///etc/passwd\n", Kind::Refusal, "the resolver named no file" },
             Case { "200\r\n", Kind::Refusal, "the resolver named no file" },
             Case { "", Kind::Refusal, "empty answer from the resolver" },
             Case { "\nhttp://cdn/v.mp4", Kind::Refusal, "empty answer from the resolver" },
         }) {
        const relay::ResolverAnswer answer = relay::ReadResolverAnswer(c.body);
        EXPECT_EQ(answer.kind, c.kind) << c.body;
        EXPECT_EQ(answer.text, c.text) << c.body;
    }
}

// A page load reaches its own web sources, the video-site source through the resolver, and
// what was admitted for it; nothing else, and nothing at all under another token or once ended.
TEST(StreamRelay, ALoadReachesOnlyWhatItWasGiven)
{
    using Kind = relay::Request::Kind;
    // The argument names the video site: sources there are asked for under /resolve, other web
    // sources under the plain path.
    relay::Sessions sessions("http://www.youtube.com");
    const std::string tv = "http://tv.example/live.m3u8";
    const std::string video = "http://www.youtube.com/watch?v=a&b";
    sessions.Open("t1", { tv, video, "/home/me/a.mp3" });
    sessions.Open("t2", { "http://other/x.m3u8" });

    // The query is the whole source address, compared as one text, so the & inside the video
    // address separates nothing.
    auto fetch = sessions.Find("t1", "/", tv);
    ASSERT_TRUE(fetch.has_value());
    EXPECT_EQ(fetch->kind, Kind::Fetch);
    EXPECT_EQ(fetch->address, tv);
    auto resolve = sessions.Find("t1", "/resolve", video);
    ASSERT_TRUE(resolve.has_value());
    EXPECT_EQ(resolve->kind, Kind::Resolve);
    EXPECT_EQ(resolve->address, video);

    struct Refused {
        const char* token;
        const char* path;
        std::string query;
    };
    // Token, path and address must each match exactly: T1 is not t1, and neither an empty path nor
    // "//" stands for "/".
    for (const Refused& r : {
             Refused { "t1", "/", "http://evil/" },
             Refused { "t1", "/", "/home/me/a.mp3" }, // a local file is never relayed
             Refused { "t1", "/resolve", tv }, // not on the video site
             Refused { "t1", "/resolve", "http://www.youtube.com/watch?v=other" },
             Refused { "t2", "/", tv }, // another load's source
             Refused { "T1", "/", tv },
             Refused { "", "/", tv },
             Refused { "t1", "/0", "" }, // nothing admitted yet
             Refused { "t1", "/x", "" },
             Refused { "t1", "", tv },
             Refused { "t1", "//", tv },
         }) {
        EXPECT_FALSE(sessions.Find(r.token, r.path, r.query).has_value())
            << r.token << " " << r.path << " " << r.query;
    }

    // Addresses named by what was relayed to the load, each under one number.
    EXPECT_EQ(sessions.Admit("t1", "http://cdn/seg1.ts"), "/0");
    // Numbers count up from 0 within a load. Admitting seg1 again returns its old number, so a
    // playlist that is fetched repeatedly keeps its paths.
    EXPECT_EQ(sessions.Admit("t1", "https://cdn/seg2.ts"), "/1");
    EXPECT_EQ(sessions.Admit("t1", "http://cdn/seg1.ts"), "/0");
    // An empty text is the refusal, here for an address that is not on the web and next for a
    // token that was never opened.
    EXPECT_EQ(sessions.Admit("t1", "file:///etc/passwd"), "");
    EXPECT_EQ(sessions.Admit("t9", "http://cdn/seg1.ts"), "");
    fetch = sessions.Find("t1", "/1", "");
    ASSERT_TRUE(fetch.has_value());
    EXPECT_EQ(fetch->address, "https://cdn/seg2.ts");
    // Two addresses are admitted, so /2 is just past the end. The long number is 2 to the power of
    // 64; a parser that wrapped around in 64 bits would read it as 0 and hand out the first
    // address.
    for (const char* path : { "/2", "/-1", "/1x", "/+1", "/18446744073709551616" }) {
        EXPECT_FALSE(sessions.Find("t1", path, "").has_value()) << path;
    }
    // A numbered path takes no query, and the numbers belong to one load: t2 has admitted nothing.
    EXPECT_FALSE(sessions.Find("t1", "/1", "x").has_value());
    EXPECT_FALSE(sessions.Find("t2", "/0", "").has_value());

    sessions.Close("t1");
    EXPECT_FALSE(sessions.Find("t1", "/", tv).has_value());
    EXPECT_FALSE(sessions.Find("t1", "/0", "").has_value());
    // Admitting does not bring a closed token back, so a playlist that arrives late adds nothing.
    EXPECT_EQ(sessions.Admit("t1", "http://cdn/seg3.ts"), "");
    EXPECT_TRUE(sessions.Find("t2", "/", "http://other/x.m3u8").has_value());
}

} // namespace
