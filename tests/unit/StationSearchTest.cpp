/*
 * Drives the station search window through key presses and choices, and looks at its rows, status
 * line, web queries and saved file. The fixture scripts web answers by address, runs each worker
 * body on the spot and records what the window wants played or shown. A search is therefore
 * finished when the key press returns, and the next line can check it; one test holds the bodies
 * back to choose their order itself. The fake web and files outlive the window, so building it
 * again stands for a restart.
 */
#include "directory/StationSearch.h"
#include "base/LanguageLines.h"
#include "fakes/FakeSeams.h"
#include "fakes/FakeUiThread.h"
#include "platform/WebQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::WebAnswer;

const std::string kBase = "https://all.example";
const std::string kKept = "/prog/MyStations.tpl";

// Answers by address; what it was asked, in order.
class FakeWebQuery final : public platform::WebQuery {
public:
    // Matched by the whole address, query included, so one different parameter already counts as
    // an address without an answer.
    std::map<std::string, WebAnswer> answers;
    std::vector<std::string> asked;
    std::vector<std::string> agents;

    WebAnswer Get(const std::string& address, const platform::WebQueryLimits& limits,
        std::stop_token) override
    {
        // Recorded before the lookup, so queries that fail are counted too.
        asked.push_back(address);
        agents.push_back(limits.userAgent);
        if (const auto it = answers.find(address); it != answers.end()) {
            return it->second;
        }
        // An address nobody scripted behaves like a refused connection, which tests also use on
        // purpose by erasing an answer.
        return { WebAnswer::Way::NoConnection, 0, "", "Connection refused" };
    }
    // Replaces an earlier answer for the same address, so a test can override what the fixture set
    // up.
    void Answer(const std::string& address, std::string body)
    {
        answers[address] = { WebAnswer::Way::Ok, 200, std::move(body), "" };
    }
};

ui::KeyPress Press(ui::Key key)
{
    ui::KeyPress press;
    press.key = key;
    return press;
}

// Builds the key with the same function the window uses, so the scripted answer is found whatever
// the encoding. The empty country fits a window in which none was chosen, even though its home
// country is DE.
std::string Search(const std::string& mirror, const std::string& name)
{
    return directory::SearchAddress(mirror, directory::SearchBy::Name, name, "");
}

// The better voted station comes second on purpose: in the results Jazz Two is row 0 and Jazz One
// is row 1, and the row numbers in the tests rest on that.
const char* const kJazz
    = R"([{"stationuuid":"aaaa-1","name":"Jazz One","url":"http://one/","votes":5},
    {"stationuuid":"aaaa-2","name":"Jazz Two","url":"http://two/","votes":50}])";

class StationSearchTest : public testing::Test {
protected:
    StationSearchTest()
    {
        // With a single mirror it is certain which address a search asks.
        web.Answer(kBase + "/json/servers", R"([{"name":"m1.example"}])");
        web.Answer("https://m1.example/json/countries",
            R"([{"name":"Germany","iso_3166_1":"DE"},{"name":"Austria","iso_3166_1":"AT"}])");
        web.Answer(Search("https://m1.example", "jazz"), kJazz);
        Make();
    }
    // Replaces the window but leaves files and web answers as they are. The hooks are set before
    // FormCreate, so they are in place for whatever it does.
    void Make()
    {
        window = std::make_unique<directory::StationSearch>(
            directory::StationSearchServices { seams.metrics, web, ui, seams.files, language },
            kBase, "Zintaro/0.9", kKept, "DE");
        // Runs the body at once with an empty stop token, which never reports a stop, or stores it
        // for the test to run. Either way true says that the worker was started.
        window->StartWorker = [this](std::function<void(std::stop_token)> body) {
            if (!workersRun) {
                held.push_back(std::move(body));
            } else {
                body({});
            }
            return true;
        };
        window->Play = [this](const std::string& name, const std::string& address) {
            played.push_back(name + "|" + address);
        };
        window->ShowPlaylist = [this](const std::string& path) { shown.push_back(path); };
        window->FormCreate();
    }
    void Type(const std::string& text, ui::Key key)
    {
        window->SearchEdit.SetText(text);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(window->SearchEdit.OnKeyPress(Press(key)));
    }
    std::vector<std::string> Rows() const { return window->Results.Items(); }

    fakes::FakeSeams seams;
    fakes::FakeUiThread ui;
    FakeWebQuery web;
    app::LanguageLines language;
    // Declared after the fakes it is given, so it is destroyed before them.
    std::unique_ptr<directory::StationSearch> window;
    bool workersRun = true;
    std::vector<std::function<void(std::stop_token)>> held;
    std::vector<std::string> played;
    std::vector<std::string> shown;
};

TEST_F(StationSearchTest, EnterSearchesDownMovesIntoTheResultsEnterPlaysAndCountsTheClick)
{
    window->Show();
    // The home country DE comes right after "All countries", although Austria is first by name.
    EXPECT_EQ(window->CountryBox.Items(),
        (std::vector<std::string> { "All countries", "Germany", "Austria" }));
    Type("jazz", ui::Key::Enter);
    ASSERT_EQ(window->Results.Count(), 2);
    EXPECT_TRUE(Rows()[0].starts_with("Jazz Two"));
    EXPECT_EQ(window->Statuslabel.Caption(), "2 stations found");
    EXPECT_FALSE(window->SearchEdit.OnKeyPress(Press(ui::Key::Up)));
    ASSERT_TRUE(window->SearchEdit.OnKeyPress(Press(ui::Key::Down)));
    EXPECT_EQ(window->Results.ItemIndex(), 0);
    window->Results.SetItemIndex(1);
    ASSERT_TRUE(window->Results.OnKeyPress(Press(ui::Key::Enter)));
    EXPECT_EQ(played, (std::vector<std::string> { "Jazz One|http://one/" }));
    // The click is the last query: row 1 is Jazz One, whose id is aaaa-1.
    EXPECT_EQ(web.asked.back(), "https://m1.example/json/url/aaaa-1");
    for (const std::string& agent : web.agents) {
        EXPECT_EQ(agent, "Zintaro/0.9");
    }
    // The mirror list is asked for once a run.
    EXPECT_EQ(std::count(web.asked.begin(), web.asked.end(), kBase + "/json/servers"), 1);
}

TEST_F(StationSearchTest, AFailingMirrorIsLeftForTheNextOne)
{
    // The window asks for the mirror list with its first search, so replacing the answer after the
    // window was made still takes effect.
    web.Answer(kBase + "/json/servers", R"([{"name":"m1.example"},{"name":"m2.example"}])");
    web.answers[Search("https://m1.example", "jazz")]
        = { WebAnswer::Way::ServerAnswer, 502, "", "HTTP 502" };
    web.Answer(Search("https://m2.example", "jazz"), kJazz);
    Type("jazz", ui::Key::Enter);
    EXPECT_EQ(window->Results.Count(), 2);
    // Counted after the first search, so exactly one more query proves that neither the mirror
    // list nor the failing mirror is asked again.
    const std::size_t before = web.asked.size();
    Type("jazz", ui::Key::Enter);
    EXPECT_EQ(window->Results.Count(), 2);
    // Whichever came first, the second search asks the mirror that answered.
    EXPECT_EQ(web.asked.size(), before + 1);
    EXPECT_EQ(web.asked.back(), Search("https://m2.example", "jazz"));
}

TEST_F(StationSearchTest, WithoutAMirrorListTheBaseItselfIsAsked)
{
    web.answers.erase(kBase + "/json/servers");
    web.Answer(Search(kBase, "jazz"), kJazz);
    Type("jazz", ui::Key::Enter);
    EXPECT_EQ(window->Results.Count(), 2);
}

TEST_F(StationSearchTest, FailuresAreSaidInTheStatusLineAndTheResultsStay)
{
    // A good search first, so that there are rows which the failures below must leave alone.
    Type("jazz", ui::Key::Enter);
    ASSERT_EQ(window->Results.Count(), 2);
    struct Case {
        WebAnswer answer;
        std::string status;
    };
    // An unreadable body and one that is too large read the same to the user; only the failed
    // connection passes on the text of the web query.
    const Case cases[] = {
        { { WebAnswer::Way::TimedOut, 0, "", "" },
            "The station directory did not answer within 10 seconds." },
        { { WebAnswer::Way::Ok, 200, "<html>", "" },
            "The station directory sent an answer that cannot be read." },
        { { WebAnswer::Way::TooLarge, 200, "", "" },
            "The station directory sent an answer that cannot be read." },
        { { WebAnswer::Way::NoConnection, 0, "", "Could not resolve host" },
            "The station directory cannot be reached: Could not resolve host" },
    };
    for (const Case& c : cases) {
        web.answers[Search("https://m1.example", "x")] = c.answer;
        Type("x", ui::Key::Enter);
        EXPECT_EQ(window->Statuslabel.Caption(), c.status);
        EXPECT_EQ(window->Results.Count(), 2);
    }
}

TEST_F(StationSearchTest, OnlyTheNewestSearchIsShown)
{
    web.Answer(Search("https://m1.example", "rock"), R"([{"name":"Rock","url":"http://r/"}])");
    workersRun = false;
    Type("jazz", ui::Key::Enter);
    Type("rock", ui::Key::Enter);
    ASSERT_EQ(held.size(), 2u);
    // The newer search answers first and the older one late. Were the late answer taken, two Jazz
    // rows would replace the single Rock row.
    held[1]({});
    held[0]({});
    ASSERT_EQ(window->Results.Count(), 1);
    EXPECT_TRUE(Rows()[0].starts_with("Rock"));
}

TEST_F(StationSearchTest, InsertKeepsAStationOnceAndDeleteRemovesItFromMyStations)
{
    Type("jazz", ui::Key::Enter);
    window->Results.SetItemIndex(0);
    ASSERT_TRUE(window->Results.OnKeyPress(Press(ui::Key::Insert)));
    // The second Insert still counts as handled but changes only the status line.
    ASSERT_TRUE(window->Results.OnKeyPress(Press(ui::Key::Insert)));
    EXPECT_EQ(window->Statuslabel.Caption(), "Already in My Stations: Jazz Two");
    window->Results.SetItemIndex(1);
    window->KeepSelected();
    // Stations are written in the order they were kept, not by votes, and the repeated Insert left
    // no second entry.
    EXPECT_EQ(seams.files.files[kKept],
        "0Jazz Two\r\n#Uhttp://two/\r\n#T1\r\n0Jazz One\r\n#Uhttp://one/\r\n#T1\r\n");
    EXPECT_FALSE(window->Results.OnKeyPress(Press(ui::Key::Delete))); // not in the results

    // A later start reads them back.
    Make();
    window->ShowKept();
    // Kept rows show the bare name, as the file holds only name and address.
    EXPECT_EQ(Rows(), (std::vector<std::string> { "Jazz Two", "Jazz One" }));
    window->Results.SetItemIndex(0);
    ASSERT_TRUE(window->Results.OnKeyPress(Press(ui::Key::Delete)));
    EXPECT_EQ(Rows(), (std::vector<std::string> { "Jazz One" }));
    EXPECT_EQ(seams.files.files[kKept], "0Jazz One\r\n#Uhttp://one/\r\n#T1\r\n");
    window->ShowKeptInTree();
    EXPECT_EQ(shown, (std::vector<std::string> { kKept }));
    // No row is selected anew here: after the Delete the remaining row must be the selected one
    // for Enter to play it.
    ASSERT_TRUE(window->Results.OnKeyPress(Press(ui::Key::Enter)));
    EXPECT_EQ(played, (std::vector<std::string> { "Jazz One|http://one/" }));
}

TEST_F(StationSearchTest, AFailedSaveKeepsNothingAndSaysWhy)
{
    seams.files.writeErrors[kKept] = "No space left on device";
    Type("jazz", ui::Key::Enter);
    window->Results.SetItemIndex(0);
    window->KeepSelected();
    EXPECT_EQ(
        window->Statuslabel.Caption(), "My Stations could not be saved: No space left on device");
    seams.files.writeErrors.clear();
    // The same station again: "Kept" instead of "Already in My Stations" shows that the failed
    // save also left the list in memory unchanged.
    window->KeepSelected();
    EXPECT_EQ(window->Statuslabel.Caption(), "Kept in My Stations: Jazz Two");
    window->ShowKeptInTree();
    EXPECT_EQ(shown, (std::vector<std::string> { kKept }));
}

TEST_F(StationSearchTest, NothingKeptShowsNoEmptyPlaylist)
{
    window->ShowKeptInTree();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(window->Statuslabel.Caption(), "My Stations is empty.");
}

TEST_F(StationSearchTest, AChosenCountryNarrowsTheSearch)
{
    window->Show();
    // The box holds "All countries", Germany and Austria, so index 2 is AT. Show has to come
    // first, as it fills the list.
    window->CountryBox.UserChoose(2);
    const std::string narrowed
        = directory::SearchAddress("https://m1.example", directory::SearchBy::Tag, "jazz", "AT");
    web.Answer(narrowed, kJazz);
    // Index 1 searches by tag; with the default kind the query would carry name= and miss the
    // scripted address.
    window->SearchKind.UserChoose(1);
    Type("jazz", ui::Key::Enter);
    EXPECT_EQ(web.asked.back(), narrowed);
    EXPECT_EQ(window->Results.Count(), 2);
}

} // namespace
