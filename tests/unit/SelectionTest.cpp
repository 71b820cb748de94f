/*
 * Drives the main window through its fixture with fake files, browser, shell and dialogs, and
 * checks what is played when entries of the station tree are opened. Each fixture puts a package
 * text in place, creates the form and shows it, in that order, so the tree is built from that
 * text. Helpers then open the way down to a station and double-click an address leaf, which sets
 * the form's current address, type and page and hands the browser a playback page. One fixture
 * finds stations by name, the other by position, because its package repeats names.
 */
#include "base/WebServices.h"
#include "catalogue/PlaybackPage.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// A leading digit is the depth in the tree and the rest is the caption; the lines starting with #
// belong to the station above them. The first Station has two address blocks parted by "#--", so
// its second "#U=" stands four lines after its first. Cut has a type that is no number, Short is
// complete, and End stops right after its address.
const Strings kPackage = {
    "0Radio",
    "1Pop",
    "2Station",
    "#U=http://a/128",
    "#B=128",
    "#T=1",
    "#--",
    "#U=http://a/64",
    "#B=64",
    "#T=2",
    "#PAhttps://station.example/",
    "2Cut",
    "#U=http://c/1",
    "#B=1",
    "#T=x",
    "#PA",
    "2Short",
    "#U=http://s/1",
    "#B=1",
    "#T=1",
    "#PAhttp://s/",
    "1Rock",
    "2Station",
    "#U=http://r/1",
    "#B=1",
    "#T=3",
    "#PAjavascript:alert(1)",
    "0Radio2",
    "1Late",
    "2End",
    "#U=http://e/1",
};

class PackageSelectionTest : public fakes::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The package has to be in place before Create and Show, as the tree is filled from it.
        Put("Holvendrix_eng.tsl", fakes::FileText(kPackage));
        Create();
        form->Show();
    }
    // Opens the path down to a stream and double-clicks one of its address leaves.
    void PlayLeaf(std::initializer_list<const char*> stream, int leaf)
    {
        // The path grows by one name a round and is walked again from the root each time, so no
        // node pointer is kept across an Open. For Radio, Pop, Station the rounds look up Radio,
        // then Radio/Pop, then Radio/Pop/Station.
        std::vector<const char*> path;
        for (const char* name : stream) {
            path.push_back(name);
            ui::TreeNode* node = Node({});
            for (const char* p : path) {
                node = node ? FindChild(node, p) : FindRoot(p);
            }
            ASSERT_NE(node, nullptr);
            // Open on an expanded node would close it again, so a path opened by an earlier call
            // is left as it is.
            if (!node->Expanded()) {
                Open(node);
            }
        }
        ui::TreeNode* s = Node(stream);
        ASSERT_NE(s, nullptr);
        // The leaf index counts from 0. A failed ASSERT leaves only this helper, and the calling
        // test runs on.
        ASSERT_LT(leaf, s->Count());
        Open(s->Item(leaf));
    }
    // Returns the first match only, so the second of two equal names cannot be reached this way;
    // NamesakeTest goes by position for that reason.
    ui::TreeNode* FindRoot(const char* name)
    {
        for (int i = 0; i < form->List.RootCount(); ++i) {
            if (form->List.Root(i)->Text() == name) {
                return form->List.Root(i);
            }
        }
        return nullptr;
    }
    static ui::TreeNode* FindChild(ui::TreeNode* node, const char* name)
    {
        for (int i = 0; i < node->Count(); ++i) {
            if (node->Item(i)->Text() == name) {
                return node->Item(i);
            }
        }
        return nullptr;
    }
    fakes::FakeBrowser& browser() { return seams.browser; }
};

TEST_F(PackageSelectionTest, TheSecondLeafPlaysTheBlockFourLinesOnWithItsTypeAndPage)
{
    // Drops the pages written while the window was shown, so that exactly one page can be expected
    // below.
    browser().pages.clear();
    PlayLeaf({ "Radio", "Pop", "Station" }, 1);
    EXPECT_EQ(form->CurrentUrl, "http://a/64");
    EXPECT_EQ(form->CurrentType, 2);
    EXPECT_EQ(form->CurrentPage, "https://station.example/");
    ASSERT_EQ(browser().pages.size(), 1u);
    EXPECT_EQ(browser().pages[0], *catalogue::BuildPlaybackPage(2, "http://a/64"));
    EXPECT_EQ(form->Streamcaption.Caption(), "Station");
    // The caption is centred: 7 is the number of letters in "Station", 7 * 6 its width, and half
    // of the remaining panel width lies to its left.
    EXPECT_EQ(form->Streamcaption.Left(), (form->Streampanel.Width() - 7 * 6) / 2);
    EXPECT_FALSE(form->StreamTimer.Enabled()) << "no auto-advance in a package";

    // The station is still expanded from the first call, so this only double-clicks another leaf;
    // address and type must both change with it.
    PlayLeaf({ "Radio", "Pop", "Station" }, 0);
    EXPECT_EQ(form->CurrentUrl, "http://a/128");
    EXPECT_EQ(form->CurrentType, 1);
}

TEST_F(PackageSelectionTest, AStreamOfTheSameNameUnderItsOwnSubcategoryPlays)
{
    // Pop has a Station too. The address and type 3 show that the lines are looked up under Rock
    // and not at the first Station of the package.
    PlayLeaf({ "Radio", "Rock", "Station" }, 0);
    EXPECT_EQ(form->CurrentUrl, "http://r/1");
    EXPECT_EQ(form->CurrentType, 3);
}

TEST_F(PackageSelectionTest, NodesWithChildrenCutBlocksAndBadTypesPlayNothing)
{
    // A complete entry is played first, so that the later checks compare against a real address
    // and page count and not against an empty start.
    PlayLeaf({ "Radio", "Pop", "Short" }, 0);
    const std::string played = form->CurrentUrl;
    const std::size_t pages = browser().pages.size();

    Open(Node({ "Radio", "Pop" })); // closes it: a node with children only opens and closes
    // Pop was closed just above, so PlayLeaf opens it again on its way to Cut.
    PlayLeaf({ "Radio", "Pop", "Cut" }, 0); // "#T=x"
    seams.dialogs.messages.clear();
    PlayLeaf({ "Radio2", "Late", "End" }, 0); // the block ends with the file
    EXPECT_EQ(form->CurrentUrl, played);
    EXPECT_EQ(browser().pages.size(), pages);
}

TEST_F(PackageSelectionTest, StreamPageOpensOnlyWebAddressesThroughTheShell)
{
    PlayLeaf({ "Radio", "Pop", "Station" }, 0);
    form->HomepageClick();
    EXPECT_EQ(seams.shell.opened, Strings { "https://station.example/" });

    PlayLeaf({ "Radio", "Rock", "Station" }, 0);
    EXPECT_EQ(form->CurrentPage, "javascript:alert(1)");
    form->HomepageClick();
    // The count stays at the one page opened before. The exact message list at the end also shows
    // that this refusal raises no dialog.
    EXPECT_EQ(seams.shell.opened.size(), 1u) << "a page that is no web address is not opened";

    // The upper-case scheme still counts as a web address: the shell is asked, and its error
    // reaches the user together with the address.
    form->CurrentPage = "HTTP://x.example/";
    seams.shell.error = "xdg-open: No such file or directory";
    form->HomepageClick();
    EXPECT_EQ(seams.dialogs.messages,
        Strings { "The link could not be opened: HTTP://x.example/: xdg-open: No such file or "
                  "directory" });
}

TEST_F(PackageSelectionTest, StopShowsTheIdlePageAndPlayPlaysTheCurrentStreamAgain)
{
    // Showing the window may have used the browser already; both fields are emptied to stand for a
    // browser that has loaded nothing.
    browser().navigations.clear();
    browser().location.clear();
    form->StopClick();
    EXPECT_TRUE(browser().navigations.empty()) << "nothing was ever loaded";

    PlayLeaf({ "Radio", "Pop", "Station" }, 0);
    form->StopClick();
    EXPECT_EQ(browser().navigations, Strings { app::StatsAddress() });
    EXPECT_EQ(app::StatsAddress(), std::string(app::web::kStatsBase) + "/api/downloadstats.php");

    // Stop keeps the current address and type, so Play can build the same page again without a new
    // selection.
    const std::size_t pages = browser().pages.size();
    form->PlayClick();
    ASSERT_EQ(browser().pages.size(), pages + 1);
    EXPECT_EQ(browser().pages.back(), *catalogue::BuildPlaybackPage(1, "http://a/128"));
}

TEST_F(PackageSelectionTest, EnterHeldDownPlaysTheSelectedEntry)
{
    PlayLeaf({ "Radio", "Pop", "Station" }, 1);
    // The leaf stays selected after playing. Emptying the address makes it visible whether a key
    // press plays it again.
    form->CurrentUrl.clear();
    form->ListKeyDown();
    EXPECT_TRUE(form->CurrentUrl.empty());
    seams.keys.enterDown = true;
    form->ListKeyDown();
    EXPECT_EQ(form->CurrentUrl, "http://a/64");
}

TEST_F(PackageSelectionTest, EveryCompletedDocumentLosesScrollBarsAndBorder)
{
    // Only the styles set by this one event are compared, in the order they are set.
    browser().styles.clear();
    browser().OnDocumentComplete();
    EXPECT_EQ(browser().styles,
        (std::vector<std::pair<std::string, std::string>> {
            { "overflowX", "hidden" }, { "overflowY", "hidden" }, { "borderstyle", "none" } }));
}

TEST_F(PackageSelectionTest, HighQualityModeChangesThePageButNotTheStoredAddress)
{
    // The address has to begin with the video site's base for the suffix to matter. The suffix
    // goes into the built page only; if it were stored, the next Play would start from an address
    // that already has it.
    const std::string video = std::string(app::web::kVideoSiteBase) + "/watch?v=abc";
    form->QualitySuffix = std::string(catalogue::kHighQualitySuffix);
    form->CurrentUrl = video;
    form->CurrentType = 3;
    form->PlayClick();
    EXPECT_EQ(
        browser().pages.back(), *catalogue::BuildPlaybackPage(3, video + "&ap=%2526fmt%3D18"));
    EXPECT_EQ(form->CurrentUrl, video);
}

// Names repeat at two levels: two Radio roots, and two Twins side by side under Pop. The first
// Twin has no page line but the second has, and "No page" stands right before After, which has
// one, so a search running past a station's own lines would pick up a wrong page.
const Strings kNamesakes = {
    "0Radio",
    "1Pop",
    "2Twin",
    "#U=http://twin/1",
    "#B=1",
    "#T=1",
    "2Twin",
    "#U=http://twin/2",
    "#B=2",
    "#T=2",
    "#PAhttp://twin2/",
    "2No page",
    "#U=http://np/1",
    "#B=1",
    "#T=1",
    "2After",
    "#U=http://after/1",
    "#B=1",
    "#T=1",
    "#PAhttp://after/",
    "0Radio",
    "1Jazz",
    "2Twin",
    "#U=http://jazz/1",
    "#B=1",
    "#T=3",
};

class NamesakeTest : public fakes::MainWindowFixture {
protected:
    void SetUp() override
    {
        Put("Holvendrix_eng.tsl", fakes::FileText(kNamesakes));
        Create();
        form->Show();
    }
    // Double-clicks down a path of child positions and plays the stream's first leaf.
    void PlayAt(std::initializer_list<int> path)
    {
        // Starting from null makes the first index choose a root. { 1, 0, 0 } is thus the second
        // Radio, its Jazz, and the Twin in it.
        ui::TreeNode* node = nullptr;
        for (int i : path) {
            node = Child(node, i);
            ASSERT_NE(node, nullptr);
            // Later calls share parts of the path, and opening an expanded node again would close
            // it.
            if (!node->Expanded()) {
                Open(node);
            }
        }
        ASSERT_GT(node->Count(), 0);
        Open(node->Item(0));
    }
};

// Two nodes of the same name each find their own lines; the first finds what it always did.
TEST_F(NamesakeTest, EachNamesakeFindsItsOwnLines)
{
    ASSERT_EQ(Captions(nullptr), (Strings { "Radio", "Radio" }));
    Open(form->List.Root(0));
    EXPECT_EQ(Captions(form->List.Root(0)), Strings { "Pop" });
    // Only the first root was opened, yet the second one has its children already.
    EXPECT_EQ(Captions(form->List.Root(1)), Strings { "Jazz" }) << "filled at the first load";

    PlayAt({ 0, 0, 0 });
    EXPECT_EQ(form->CurrentUrl, "http://twin/1");
    PlayAt({ 0, 0, 1 });
    EXPECT_EQ(form->CurrentUrl, "http://twin/2");
    EXPECT_EQ(form->CurrentType, 2);
    PlayAt({ 1, 0, 0 });
    EXPECT_EQ(form->CurrentUrl, "http://jazz/1");
    EXPECT_EQ(form->CurrentType, 3);
}

// A station's page comes from its own lines only: neither the next station's page nor the one
// of the stream played before.
TEST_F(NamesakeTest, AStationWithoutAPageLineHasNoPage)
{
    PlayAt({ 0, 0, 0 });
    EXPECT_EQ(form->CurrentPage, "") << "not the second Twin's page";
    // Sets a page that the next station, which has none, must not inherit.
    PlayAt({ 0, 0, 1 });
    EXPECT_EQ(form->CurrentPage, "http://twin2/");
    PlayAt({ 0, 0, 2 });
    EXPECT_EQ(form->CurrentPage, "") << "neither the earlier stream's nor After's page";
    // With an empty page the click does not reach the shell.
    form->HomepageClick();
    EXPECT_TRUE(seams.shell.opened.empty());
}

} // namespace
