/*
 * Checks the functions that turn the station directory's JSON answers into stations, mirrors and
 * countries, and those that build request addresses and the text of the kept list. A table of raw
 * answers goes through ParseStations and is compared by names in order, so a single list shows
 * both what was filtered out and how the rest was sorted. The other tests look at single fields,
 * the cut at the row limit, refused answers and a write and read back of the kept list. Nothing is
 * shared between the tests.
 */
#include "directory/StationDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using directory::KeptStation;
using directory::Station;

// Reduces stations to their names in the order given, so one comparison covers selection and
// sorting; a wrong address or vote count does not show here.
std::vector<std::string> Names(const std::vector<Station>& stations)
{
    std::vector<std::string> names;
    for (const Station& s : stations) {
        names.push_back(s.name);
    }
    return names;
}

struct StationsCase {
    const char* what;
    const char* answer;
    std::vector<std::string> names; // in the order shown
};

class ParseStationsCases : public testing::TestWithParam<StationsCase> { };

TEST_P(ParseStationsCases, KeepsPlayableStationsBestVotedFirst)
{
    // A refused answer is an empty optional, while a list without a playable station is a present
    // but empty vector. The "[]" case relies on that difference.
    const auto stations = directory::ParseStations(GetParam().answer);
    ASSERT_TRUE(stations.has_value());
    EXPECT_EQ(Names(*stations), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Answers, ParseStationsCases,
    testing::Values(
        StationsCase { "by votes, numbers or digit strings",
            R"([{"name":"A","url":"http://a/","votes":3},{"name":"B","url":"http://b/","votes":"70"},
                {"name":"C","url":"http://c/","votes":12}])",
            { "B", "C", "A" } },
        StationsCase { "missing, null and wrong types",
            R"([{"name":"A","url":"http://a/","votes":null,"bitrate":"x","codec":7},
                {"name":null,"url":"http://b/"},{"name":"C"},{"name":"D","url":42},
                17, "text", null, [], {"name":"E","url_resolved":"https://e/","votes":[1]}])",
            { "A", "E" } },
        StationsCase { "the health check and other schemes",
            R"~([{"name":"Broken","url":"http://a/","lastcheckok":0},
                {"name":"Unchecked","url":"http://b/"},
                {"name":"Checked","url":"http://c/","lastcheckok":1},
                {"name":"Gopher","url":"gopher://d/"},{"name":"File","url":"file:///etc/passwd"},
                {"name":"Js","url":"javascript:alert(1)"},{"name":"Blank","url":"http://e/ f"}])~",
            { "Unchecked", "Checked" } },
        StationsCase { "a resolved address that is no web address",
            R"([{"name":"A","url_resolved":"rtsp://x/","url":"HTTP://a/"}])", { "A" } },
        StationsCase { "names on one line",
            "[{\"name\":\"  Line\\r\\nbreak\\u0000\\ttab  \",\"url\":\"http://a/\"},"
            "{\"name\":\" \\n \",\"url\":\"http://b/\"}]",
            { "Line break tab" } },
        StationsCase { "an empty list", "[]", {} }));

TEST(ParseStations, ReadsTheFieldsAndCutsTheListAtAHundred)
{
    // With two usable addresses url_resolved wins over url. The country code is raised to
    // capitals, and votes written as 2.0 still read as the integer 2.
    const auto one = directory::ParseStations(
        R"([{"stationuuid":"96062a7b-0601-11e8-ae97-52543be04c81","name":"Fip \u2603 été",
             "url":"http://a/","url_resolved":"https://b/","countrycode":"fr","codec":"AAC+",
             "bitrate":96,"votes":2.0}])");
    ASSERT_TRUE(one && one->size() == 1);
    const Station& s = one->front();
    EXPECT_EQ(s.uuid, "96062a7b-0601-11e8-ae97-52543be04c81");
    EXPECT_EQ(s.name, "Fip \xE2\x98\x83 \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(s.address, "https://b/");
    EXPECT_EQ(s.countryCode, "FR");
    EXPECT_EQ(s.bitrate, 96);
    EXPECT_EQ(s.votes, 2);
    EXPECT_EQ(directory::RowText(s, " votes"),
        "Fip \xE2\x98\x83 \xC3\xA9t\xC3\xA9  \xC2\xB7  FR  \xC2\xB7  AAC+ 96 kbps  \xC2\xB7  2 "
        "votes");

    // The votes equal the index, so the order is known: 150 stations sorted downwards run from
    // S149, and the hundredth is S50. Sorting has to come before the cut; cutting first would keep
    // S0 to S99 and lose the best voted.
    std::string many = "[";
    for (int i = 0; i < 150; ++i) {
        many += (i ? "," : "") + std::string(R"({"name":"S)") + std::to_string(i)
            + R"(","url":"http://s/","votes":)" + std::to_string(i) + "}";
    }
    const auto cut = directory::ParseStations(many + "]");
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->size(), directory::kMostResults);
    EXPECT_EQ(cut->front().name, "S149");
    EXPECT_EQ(cut->back().name, "S50");
}

TEST(ParseStations, AnAnswerThatIsNoListIsRefused)
{
    // An object, a cut-off list, a bare null and a stray byte before the brackets all give no
    // value, which callers can tell from an empty list.
    for (const char* answer :
        { "", "{\"name\":\"A\"}", "[{\"name\":\"half", "<html>busy</html>", "null", "\xFF[]" }) {
        EXPECT_FALSE(directory::ParseStations(answer).has_value()) << answer;
    }
    // Deep nesting is read like any other list: no station in it, and no crash.
    EXPECT_TRUE(directory::ParseStations(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(ParseStations, OnlyAnIdOfTheDirectoryMakesAClickAddress)
{
    Station s;
    s.uuid = "96062a7b-0601-11e8-ae97-52543be04c81";
    EXPECT_EQ(directory::ClickAddress("https://de1.example", s),
        "https://de1.example/json/url/96062a7b-0601-11e8-ae97-52543be04c81");
    // A malformed id does not cost the station its row; only its click address becomes empty,
    // because the id would otherwise become part of the request path.
    const auto parsed = directory::ParseStations(
        R"([{"stationuuid":"../../admin?x=1","name":"A","url":"http://a/"}])");
    ASSERT_TRUE(parsed && parsed->size() == 1);
    EXPECT_EQ(directory::ClickAddress("https://de1.example", parsed->front()), "");
}

TEST(ParseMirrors, TakesHostNamesWithTheBasesScheme)
{
    // A host may carry a port, but a slash, a blank, an empty name or a number drops the entry.
    // The repeated de1 host appears once, at its first place. An unreadable answer gives an empty
    // list here, not a missing value.
    EXPECT_EQ(directory::ParseMirrors(R"([{"ip":"1.2.3.4","name":"de1.api.radio-browser.info"},
            {"name":"evil.example/x?"},{"name":"a b"},{"name":""},{"name":5},7,
            {"name":"127.0.0.1:8378"},{"name":"de1.api.radio-browser.info"}])",
                  "https"),
        (std::vector<std::string> {
            "https://de1.api.radio-browser.info", "https://127.0.0.1:8378" }));
    EXPECT_TRUE(directory::ParseMirrors("{}", "https").empty());
    EXPECT_TRUE(directory::ParseMirrors("not json", "https").empty());
    EXPECT_EQ(directory::SchemeOf("https://all.api.radio-browser.info"), "https");
    EXPECT_EQ(directory::SchemeOf("http://127.0.0.1:8378"), "http");
}

TEST(ParseCountries, ByNameEachCodeOnce)
{
    // The first name for a code wins, so Germany stays and Deutschland goes. Repeats must
    // therefore be dropped before sorting by name, which would put Deutschland first. The code
    // "at" becomes AT, and a three-letter code or an empty or missing name drops the entry.
    const auto countries = directory::ParseCountries(
        R"([{"name":"Germany","iso_3166_1":"DE"},{"name":"Austria","iso_3166_1":"at"},
            {"name":"Deutschland","iso_3166_1":"DE"},{"name":"Nowhere","iso_3166_1":"XYZ"},
            {"name":"","iso_3166_1":"FR"},{"iso_3166_1":"IT"}])");
    ASSERT_TRUE(countries);
    ASSERT_EQ(countries->size(), 2u);
    EXPECT_EQ(countries->at(0).code, "AT");
    EXPECT_EQ(countries->at(1).name, "Germany");
}

TEST(SearchAddress, EncodesWhatTheUserTyped)
{
    // A raw & would start another query parameter, so it becomes %26, and ü becomes its two UTF-8
    // bytes %C3%BC. An empty country leaves the countrycode parameter out altogether.
    EXPECT_EQ(directory::SearchAddress("https://m", directory::SearchBy::Name, "Rock & Roll/ü", ""),
        "https://m/json/stations/search?name=Rock%20%26%20Roll%2F%C3%BC"
        "&hidebroken=true&order=votes&reverse=true&limit=100");
    EXPECT_EQ(directory::SearchAddress("https://m", directory::SearchBy::Tag, "jazz", "DE"),
        "https://m/json/stations/search?tag=jazz&countrycode=DE"
        "&hidebroken=true&order=votes&reverse=true&limit=100");
}

TEST(CountryOfLocale, TheTerritoryOfTheLocaleName)
{
    // The two letters after the underscore count, raised to capitals: pt_br.utf8@euro gives BR. No
    // underscore, nothing after it, or a digit among the two gives an empty text.
    const std::pair<const char*, const char*> cases[]
        = { { "de_AT.UTF-8", "AT" }, { "en_GB", "GB" }, { "pt_br.utf8@euro", "BR" }, { "C", "" },
              { "POSIX", "" }, { "", "" }, { "de_", "" }, { "de_1x", "" } };
    for (const auto& [locale, code] : cases) {
        EXPECT_EQ(directory::CountryOfLocale(locale), code) << locale;
    }
}

TEST(MyStations, KeptInThePlaylistLayoutEachAddressOnce)
{
    std::vector<KeptStation> kept;
    EXPECT_TRUE(directory::Keep(kept, { "Fip", "https://fip/" }));
    // The layout is one item a line, so a break inside a name would start a stray line; each
    // break, CR LF included, becomes one blank.
    EXPECT_TRUE(directory::Keep(kept, { "Name\r\nwith\nbreaks", "http://b/" }));
    EXPECT_FALSE(directory::Keep(kept, { "Fip again", "https://fip/" }));
    const std::string text = directory::KeptText(kept);
    EXPECT_EQ(text, "0Fip\r\n#Uhttps://fip/\r\n#T1\r\n0Name with breaks\r\n#Uhttp://b/\r\n#T1\r\n");
    // Reading is more lenient than writing: in the hand-edited text below, B has no address line
    // before C starts and is dropped, while C counts without a #T line.
    const std::vector<KeptStation> read = directory::ReadKept(text);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1], (KeptStation { "Name with breaks", "http://b/" }));
    // A file edited by hand: LF endings, a video entry, stray lines.
    EXPECT_EQ(directory::ReadKept("junk\n0A\n#Uhttp://a/\n#T3\n0B\n0C\n#Uhttp://c/"),
        (std::vector<KeptStation> { { "A", "http://a/" }, { "C", "http://c/" } }));
}

} // namespace
