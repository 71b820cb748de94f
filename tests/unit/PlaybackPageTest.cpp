/*
 * Checks how an address is turned into the HTML page that embeds a player, and how a quality
 * suffix is added to some addresses. The page is a prefix that names the plugin for the type, the
 * escaped address and a fixed suffix, so the tests compare these three pieces by length and
 * content.
 */
#include "catalogue/PlaybackPage.h"

#include <gtest/gtest.h>

namespace {

using catalogue::BuildPlaybackPage;

// Begins with the quote that closes the src attribute, so the address is everything between the
// prefix and this text.
constexpr std::string_view kSuffix = "\" Name=MMPlayer1 Autostart=1 ShowControls=0 ShowDisplay=0 "
                                     "ShowStatusBar=1 DefaultFrame=\"Slide\" "
                                     "style=\"height:100%;width:100%;margin:0px;\"></embed>";

TEST(PlaybackPage, EachTypeNamesItsPluginAroundTheAddress)
{
    struct Case {
        int type;
        std::size_t prefixLength;
        const char* plugin;
    };
    for (const Case& c :
        { Case { 1, 80, "application/x-mplayer2" }, Case { 2, 85, "audio/x-pn-realaudio-plugin" },
            Case { 3, 87, "application/x-shockwave-flash" } }) {
        const auto page = BuildPlaybackPage(c.type, "http://a/b");
        ASSERT_TRUE(page.has_value()) << c.type;
        // For type 1 this is 80 + 10 + 146 = 236: the prefix is 51 characters before the plugin
        // name, 22 for the name and 7 up to the opening quote of src.
        EXPECT_EQ(page->size(), c.prefixLength + 10 + 146);
        EXPECT_EQ(page->substr(0, c.prefixLength),
            std::string("<body style=\"margin:0px;padding:0px;\"><Embed type=\"") + c.plugin
                + "\" src=\"");
        EXPECT_EQ(page->substr(c.prefixLength, 10), "http://a/b");
        EXPECT_EQ(page->substr(c.prefixLength + 10), kSuffix);
    }
    EXPECT_EQ(kSuffix.size(), 146u);
    // Types outside 1 to 3 give no page at all. 12 is among them because a playlist line "#T12" is
    // read as a whole number.
    for (int type : { 0, 4, -1, 12 }) {
        EXPECT_FALSE(BuildPlaybackPage(type, "http://a").has_value()) << type;
    }
}

TEST(PlaybackPage, AddressIsEscapedAsAnAttributeValue)
{
    // The single quote stays as it is, since the attribute is enclosed in double quotes and only
    // those could end it.
    EXPECT_EQ(catalogue::EscapeAttribute("http://x/?a=1&b=\"2\"<script>'"),
        "http://x/?a=1&amp;b=&quot;2&quot;&lt;script&gt;'");
    const auto page = BuildPlaybackPage(1, "\" onload=\"alert(1)");
    EXPECT_EQ(page->find("\" onload"), std::string::npos);
}

TEST(PlaybackPage, QualitySuffixOnlyForTheVideoSiteWithLetterCase)
{
    const std::string_view base = "http://www.youtube.com";
    const std::string_view hq = catalogue::kHighQualitySuffix;
    struct Case {
        const char* address;
        bool suffixed;
    };
    // The base must match from the first character and with its letter case. An address equal to
    // the base counts, while one a character shorter or with another scheme does not.
    for (const Case& c : { Case { "http://www.youtube.com/watch?v=abc", true },
             Case { "http://www.youtube.com", true },
             Case { "http://www.YouTube.com/watch?v=abc", false },
             Case { "http://www.youtube.co", false },
             Case { "https://www.youtube.com/watch?v=abc", false }, Case { "", false } }) {
        const std::string out = catalogue::WithQualitySuffix(c.address, base, hq);
        EXPECT_EQ(out, std::string(c.address) + (c.suffixed ? std::string(hq) : "")) << c.address;
    }
    EXPECT_EQ(catalogue::WithQualitySuffix("http://www.youtube.com/w", base, ""),
        "http://www.youtube.com/w");
}

} // namespace
