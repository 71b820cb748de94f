/*
 * Opens playlists and packages from the command line and the menu, and checks the tree, the
 * loading strip, the page given to the browser and the auto-advance. A playlist entry is a "0"
 * name line followed by "#U" with the address and "#T" with the type, without the "=" used in
 * packages. StartWith() stores a list, creates the window with its path and shows it, and showing
 * it plays the first entry. Later loads through LoadPlaylist() or the menu fill the tree but play
 * nothing until an entry is opened.
 */
#include "catalogue/PlaybackPage.h"
#include "catalogue/mStream.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// The dot in the folder name makes sure that the caption is cut at the last slash and not at the
// first dot.
const std::string kList = "/lists/my.music/three.tpl";

class PlaylistTest : public fakes::MainWindowFixture {
protected:
    // Starts with the playlist on the command line, as the shell opens it.
    void StartWith(const Strings& lines)
    {
        seams.files.files[kList] = fakes::FileText(lines, "\n");
        Create({ kList });
        form->Show();
    }
    // Needs at least one page shown before, since back() on an empty list is undefined.
    const std::string& LastPage() { return seams.browser.pages.back(); }
};

const Strings kThree = { "0Video", "#Uhttp://v/1", "#T3", "0Song", "#Uhttp://s/1", "#T1", "0Real",
    "#Uhttp://r/1", "#T2" };

TEST_F(PlaylistTest, CommandLinePlaylistFillsTheTreeAndPlaysItsFirstEntry)
{
    StartWith(kThree);
    EXPECT_EQ(form->SLcaption.Caption(), "Playlist: three.tpl");
    // Types 3, 1 and 2 give icons 2, 0 and 1, one less than the type, as in a package.
    EXPECT_EQ(Icons(nullptr), (std::vector<int> { 2, 0, 1 }));
    EXPECT_EQ(form->List.Selected(), form->List.Root(0));
    EXPECT_EQ(form->List.Root(0)->SelectedIndex(), 2);
    EXPECT_FALSE(form->Loadpanel.Visible());
    EXPECT_EQ(form->CurrentUrl, "http://v/1");
    EXPECT_EQ(form->CurrentType, 3);
    ASSERT_EQ(seams.browser.pages.size(), 1u);
    EXPECT_EQ(LastPage(), *catalogue::BuildPlaybackPage(3, "http://v/1"));
    EXPECT_EQ(form->Streamcaption.Caption(), "Video");
    EXPECT_TRUE(form->StreamTimer.Enabled());
    EXPECT_EQ(form->StreamTimer.IntervalMs(), 10000);
    // The first entry, index 0, is playing, so the timer's next turn is due for index 1.
    EXPECT_EQ(form->NextIndex, 1);
    EXPECT_TRUE(seams.browser.navigations.empty()) << "no idle page with an argument";
}

TEST_F(PlaylistTest, OnlyTheThirdCharacterGivesTheIconWhileTheWholeNumberIsPlayed)
{
    StartWith({ "0Twelve", "#Uhttp://t/1", "#T12", "0Odd", "#Uhttp://o/1", "#Tx", "0Cut",
        "#Uhttp://c/1" });
    // "#T12" gets icon 0 from its character "1", though the type played is 12. "#Tx" holds no
    // digit and the last entry has no type line, so both get -1.
    EXPECT_EQ(Icons(nullptr), (std::vector<int> { 0, -1, -1 }));
    EXPECT_EQ(form->CurrentType, 12);
    EXPECT_TRUE(seams.browser.pages.empty()) << "type 12 has no player";
    EXPECT_TRUE(form->StreamTimer.Enabled()) << "the timer still starts";
    EXPECT_EQ(form->Streamcaption.Caption(), "Twelve");

    for (int entry : { 1, 2 }) {
        // The marker would be overwritten if opening the entry played anything. It is set again
        // for each entry so that the two checks stay independent.
        form->CurrentUrl = "before";
        Open(form->List.Root(entry));
        EXPECT_EQ(form->CurrentUrl, "before")
            << "an entry without a number or cut short plays nothing";
    }
}

TEST_F(PlaylistTest, TheStripGrowsByLinePositionAndIsRepaintedOnlyWhenItsWidthChanges)
{
    Strings lines(301, "x");
    // The named lines are chosen by position: 0 to 3 fall below the first step of the bar, 150 is
    // in the middle and 300 is the last line.
    for (std::size_t i : { 0u, 1u, 2u, 3u, 150u, 300u }) {
        lines[i] = "0Entry " + std::to_string(i);
    }
    seams.files.files[kList] = fakes::FileText(lines, "\n");
    // The list is not passed here, because the signals have to be connected before the load that
    // is to be measured.
    Create({ "/missing-so-the-default-loads" });
    std::vector<int> widths;
    int repaints = 0;
    bool shownWhileLoading = false;
    const ui::Connection barChanged = form->Loadbar.Changed.Connect([&] {
        widths.push_back(form->Loadbar.Width());
        shownWhileLoading |= form->Loadpanel.Visible();
    });
    const ui::Connection panelRepainted
        = form->Loadpanel.RepaintRequested.Connect([&] { ++repaints; });
    form->List.Clear();
    form->StreamObject().LoadPlaylist(kList, catalogue::Stream::Report::ToUser);
    // 301 lines: the divisor is 300 / 100 + 1 = 4.
    EXPECT_EQ(widths, (std::vector<int> { 74, 150 }));
    EXPECT_EQ(repaints, 2);
    EXPECT_TRUE(shownWhileLoading);
    EXPECT_FALSE(form->Loadpanel.Visible());
    EXPECT_EQ(form->List.RootCount(), 6);

    Strings hundred(100, "x");
    hundred[99] = "0Last";
    seams.files.files[kList] = fakes::FileText(hundred, "\n");
    widths.clear();
    form->List.Clear();
    form->StreamObject().LoadPlaylist(kList, catalogue::Stream::Report::ToUser);
    // With 100 lines the divisor is 99 / 100 + 1 = 1, so the last line at position 99 gives 99 * 2
    // = 198. Only the final width is compared, as resetting the bar may report a change too.
    EXPECT_EQ(widths.back(), 198);
}

TEST_F(PlaylistTest, AnUnreadablePlaylistLeavesAUsableTreeAndSaysSo)
{
    Create();
    seams.dialogs.messages.clear(); // the missing default package
    seams.files.files[kList] = "0A\r\n";
    seams.files.unreadable.insert(kList);
    form->List.Clear();
    form->StreamObject().LoadPlaylist(kList, catalogue::Stream::Report::ToUser);
    // The strip must be hidden and the update state ended on the failing path as well, or the
    // window would stay blocked after the message.
    EXPECT_FALSE(form->Loadpanel.Visible());
    EXPECT_FALSE(form->List.Updating());
    EXPECT_TRUE(form->List.Empty());
    ASSERT_EQ(seams.dialogs.messages.size(), 1u);
    EXPECT_NE(seams.dialogs.messages[0].find("Permission denied"), std::string::npos);
}

struct OpenCase {
    const char* name;
    const char* path;
    bool asPackage;
};
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineTest : public fakes::MainWindowFixture,
                        public testing::WithParamInterface<OpenCase> { };

// Only an extension of exactly "tsl" after the last "." of the whole path makes a package.
TEST_P(CommandLineTest, TheExtensionDecidesPackageOrPlaylist)
{
    // One text serves both readings: "0Radio" is a category in a package and an entry name in a
    // playlist. The difference shows in whether a page is played.
    seams.files.files[GetParam().path] = "0Radio\r\n#Uhttp://x\r\n#T1\r\n";
    Create({ GetParam().path });
    form->Show();
    EXPECT_EQ(form->CatalogueFile, GetParam().path);
    EXPECT_EQ(form->PackageMode(), GetParam().asPackage);
    EXPECT_EQ(seams.browser.pages.size(), GetParam().asPackage ? 0u : 1u);
    EXPECT_EQ(form->NextIndex, 0) << "one entry leaves NextIndex at 0";
    EXPECT_TRUE(seams.dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, CommandLineTest,
    testing::Values(OpenCase { "Package", "/p/a.tsl", true },
        OpenCase { "CapitalExtension", "/p/a.TSL", false },
        OpenCase { "DotOnlyInFolder", "/p.tsl/list", false },
        OpenCase { "Playlist", "/p/a.tpl", false }),
    [](const auto& p) { return std::string(p.param.name); });

class StartupStreamTest : public fakes::MainWindowFixture { };

TEST_F(StartupStreamTest, AStoredStreamPlaysAtStartWithItsStoredName)
{
    Put("Options.ini",
        "//STARTOPTIONS\r\nLAN=English\r\n\r\nDIDYOUKNOW=1\r\n\r\nSTARTSTREAM=My Radio\r\n"
        "URL=http://radio/live\r\nTYP=1\r\nPAGE=http://radio/\r\n");
    Put("Holvendrix_eng.tsl", "0Radio\r\n1Pop\r\n");
    Create();
    form->Show();
    EXPECT_EQ(
        seams.browser.pages, Strings { *catalogue::BuildPlaybackPage(1, "http://radio/live") });
    EXPECT_EQ(form->Streamcaption.Caption(), "My Radio");
    EXPECT_EQ(form->CurrentPage, "http://radio/");
    EXPECT_TRUE(seams.browser.navigations.empty());
}

TEST_F(StartupStreamTest, WithoutAStoredStreamTheIdlePageShows)
{
    Create();
    form->Show();
    EXPECT_TRUE(seams.browser.pages.empty());
    // Pages are HTML handed to the browser and navigations are addresses it loads itself; without
    // a stored stream only the second kind may occur.
    ASSERT_EQ(seams.browser.navigations.size(), 1u);
    EXPECT_TRUE(seams.browser.navigations[0].ends_with("/api/downloadstats.php"));
}

// A playlist saved by a Linux editor shows its names as written and hands the player the
// address as written, so the engine encodes "ü" once (M%C3%BCsik.mp3), not twice.
TEST_F(PlaylistTest, Utf8PlaylistIsReadAsUtf8AndWindows1252AsBefore)
{
    // The literal is split after \x9C because a hex escape takes every hex digit that follows, and
    // the "be" of "ber" would be read as part of it.
    StartWith({ "0\xC3\x9C"
                "ber Caf\xC3\xA9",
        "#Uhttp://a/M\xC3\xBCsik.mp3", "#T1" });
    EXPECT_EQ(form->Streamcaption.Caption(),
        "\xC3\x9C"
        "ber Caf\xC3\xA9");
    EXPECT_EQ(LastPage(), *catalogue::BuildPlaybackPage(1, "http://a/M\xC3\xBCsik.mp3"));

    // The same names in Windows-1252: the single bytes E9 and FC are no valid UTF-8 here, so the
    // list is read the old way and converted to C3 A9 and C3 BC. The player gets the same address
    // from both files.
    seams.files.files[kList] = fakes::FileText({ "0Caf\xE9", "#Uhttp://a/M\xFCsik.mp3", "#T1" });
    form->List.Clear();
    form->StreamObject().LoadPlaylist(kList, catalogue::Stream::Report::ToUser);
    Open(form->List.Root(0));
    EXPECT_EQ(form->Streamcaption.Caption(), "Caf\xC3\xA9");
    EXPECT_EQ(LastPage(), *catalogue::BuildPlaybackPage(1, "http://a/M\xC3\xBCsik.mp3"));
}

TEST_F(PlaylistTest, TwoEntriesOfTheSameNameEachPlayTheirOwnAddress)
{
    StartWith({ "0Same", "#Uhttp://s/1", "#T1", "0Same", "#Uhttp://s/2", "#T2" });
    EXPECT_EQ(form->CurrentUrl, "http://s/1");
    // The caption is the same for both entries, so the lines must be found by the node's position.
    // A search by name would play the first address again.
    Open(form->List.Root(1));
    EXPECT_EQ(form->CurrentUrl, "http://s/2");
    EXPECT_EQ(form->CurrentType, 2);
    // The index is the opened position plus one, and it is not wrapped here although the list has
    // just two entries.
    EXPECT_EQ(form->NextIndex, 2);
    EXPECT_TRUE(form->CurrentPage.empty());
    Open(form->List.Root(0));
    EXPECT_EQ(form->CurrentUrl, "http://s/1");
}

TEST(PackagePathTest, OnlyAnExactTslAfterTheLastDotIsAPackage)
{
    // What counts is the text after the last dot, compared exactly. For "/a.tsl/b" that is
    // "tsl/b", and for "/a.b/tsl" it is "b/tsl", so neither is a package.
    const std::pair<const char*, bool> cases[] = {
        { "/a/b.tsl", true },
        { "/a/b.TSL", false },
        { "/a/b.tpl", false },
        { "/a/b.tsl.tpl", false },
        { "/a.tsl/b", false }, // the dot of a folder: the rest of the path is no "tsl"
        { "/a.b/tsl", false },
        { "tsl", true }, // no dot at all: the whole path counts
        { "", false },
        { "/a/.tsl", true },
    };
    for (const auto& [path, package] : cases) {
        EXPECT_EQ(app::IsPackagePath(path), package) << path;
    }
}

TEST_F(PlaylistTest, OpeningFromTheMenuReplacesTheTreeAndKeepsWhatPlays)
{
    StartWith(kThree);
    const std::size_t pagesBefore = seams.browser.pages.size();
    seams.files.files["/lists/Two.TSL"]
        = fakes::FileText({ "0One", "#Uhttp://o/1", "#T1", "0Two", "#Uhttp://t/1", "#T1" }, "\n");
    // Both values are moved away from their defaults, so that the checks after the second click
    // can show the menu handler resetting them.
    form->NextIndex = 2;
    form->Mediapanel.SetVisible(true);

    // No answer has been queued for the file dialog yet, which stands for a user who cancels.
    form->PackagelabelClick(); // cancelled: nothing changes
    EXPECT_EQ(form->List.RootCount(), 3);
    EXPECT_EQ(form->CatalogueFile, kList);

    seams.dialogs.openAnswers = { "/lists/Two.TSL" };
    form->PackagelabelClick();
    EXPECT_EQ(seams.dialogs.openFilters.back(), "Playlists|*.tpl|Pakete|*.tsl");
    EXPECT_FALSE(form->Mediapanel.Visible());
    EXPECT_EQ(form->CatalogueFile, "/lists/Two.TSL");
    EXPECT_EQ(form->SLcaption.Caption(), "Playlist: Two.TSL") << "capital TSL is a playlist";
    EXPECT_EQ(form->List.RootCount(), 2);
    EXPECT_EQ(form->NextIndex, 0);
    EXPECT_TRUE(form->StreamTimer.Enabled()) << "a playlist keeps the auto-advance running";
    EXPECT_EQ(seams.browser.pages.size(), pagesBefore) << "nothing new plays";
    EXPECT_EQ(form->CurrentUrl, "http://v/1");
}

TEST_F(PlaylistTest, OpeningAPackageFromTheMenuStopsTheAutoAdvance)
{
    StartWith(kThree);
    seams.files.files["/lists/p.tsl"] = fakes::FileText({ "0Radio", "1Pop" });
    seams.dialogs.openAnswers = { "/lists/p.tsl" };
    form->PackagelabelClick();
    // A package has no flat list of entries to step through, so the timer that the playlist
    // started must stop. The stream already playing is left alone, as CurrentUrl shows.
    EXPECT_FALSE(form->StreamTimer.Enabled());
    EXPECT_EQ(form->SLcaption.Caption(), "Streamlist: p.tsl");
    EXPECT_EQ(form->CatalogueFile, "/lists/p.tsl");
    EXPECT_EQ(form->CurrentUrl, "http://v/1");
}

} // namespace
