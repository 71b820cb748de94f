/*
 * Loads a small streamlist package into the main window's tree and checks how nodes fill when they
 * are opened. In a package "0" starts a category, "1" a subcategory and "2" a stream, followed by
 * address blocks of "#U", "#B" and "#T" lines. A node that has not been filled holds a "Dummy"
 * child; opening it reads the package again and puts the real children in its place. The later
 * tests disturb that step with missing, edited, replaced or truncated package text and with
 * selections made during a fill.
 */
#include "catalogue/mStream.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

// Names repeat on purpose: "Pop" is a stream and a subcategory, "Blue" a stream and a category,
// and "Radio" differs from "radio" by case alone. Tests also rely on positions, such as "1Pop" at
// index 14 and "0Musik" third from the end.
const Strings kPackage = {
    "0Videos",
    "1Nature",
    "2Whales",
    "#U=http://v/whales",
    "#B=360",
    "#T=3",
    "#PAhttp://v/page",
    "2Blue",
    "#PAhttp://v/blue",
    "0TV",
    "1News",
    "2Pop",
    "#PA",
    "0Radio",
    "1Pop",
    "2Radio Pop",
    "#U=http://a/128",
    "#B=128",
    "#T=1",
    "#--",
    "#U=http://a/64",
    "#B=64",
    "#T=2",
    "#PAhttp://a/",
    "2Short rates",
    "#U=http://s/1",
    "#BX",
    "#T=1",
    "#--",
    "#U=http://s/2",
    "#B",
    "#T=1",
    "#PA",
    "2Bad type",
    "#U=http://b/1",
    "#B=32",
    "#T=Flash",
    "#PA",
    "1Jazz",
    "2Swing",
    "#U=http://j/1",
    "#B=96",
    "#T=1",
    "#PA",
    "0radio",
    "2Late stream",
    "0Blue",
    "1Deep",
    "0Musik",
    "1Klassik",
    "1Rock",
};

class PackageTest : public fakes::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The package must be in place before Create(), which loads it while the window is being
        // made.
        Put("Holvendrix_eng.tsl", fakes::FileText(kPackage));
        Create();
    }
};

TEST_F(PackageTest, FirstLoadAddsCategoriesWithTheirIconsAndOpensTheLastOne)
{
    EXPECT_EQ(form->SLcaption.Caption(), "Streamlist: Holvendrix_eng.tsl");
    // The caption has 30 characters of 6 pixels, so 180 of the 260 pixels are used and the label
    // starts at 40.
    EXPECT_EQ(form->SLcaption.Left(), (260 - 30 * 6) / 2);

    ASSERT_EQ(form->List.RootCount(), 6);
    Ints icons;
    for (int i = 0; i < form->List.RootCount(); ++i) {
        icons.push_back(form->List.Root(i)->ImageIndex());
    }
    // Icons follow the exact category name: "Radio" gets 4, while "radio" falls back to 0 like the
    // names without an icon of their own.
    EXPECT_EQ(icons, (Ints { 3, 3, 4, 0, 0, 0 })) << "Videos, TV, Radio, radio, Blue, Musik";

    // The placeholder makes a closed category expandable before its children are known. The last
    // category is left out of the loop because the load has already opened and filled it.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Captions(form->List.Root(i)), Strings { "Dummy" });
        EXPECT_FALSE(form->List.Root(i)->Expanded());
    }
    ui::TreeNode* musik = Node({ "Musik" });
    EXPECT_TRUE(musik->Expanded());
    EXPECT_EQ(Captions(musik), (Strings { "Klassik", "Rock" }));
    EXPECT_EQ(Captions(musik->Item(0)), Strings { "Dummy" });
    EXPECT_EQ(form->List.Selected(), musik);
    EXPECT_EQ(musik->SelectedIndex(), musik->ImageIndex());
}

TEST_F(PackageTest, ExpandingAStreamAddsOneLeafPerAddressBlock)
{
    Open(Node({ "Radio" }));
    Open(Node({ "Radio", "Pop" }));
    Open(Node({ "Radio", "Pop", "Radio Pop" }));
    ui::TreeNode* stream = Node({ "Radio", "Pop", "Radio Pop" });
    EXPECT_EQ(Captions(stream), (Strings { "128 Kbit/s", "64 Kbit/s" }));
    // A leaf's icon is the type less one: "#T=1" gives 0, "#T=2" gives 1, and the video's "#T=3"
    // below gives 2.
    EXPECT_EQ(Icons(stream), (Ints { 0, 1 }));
    EXPECT_TRUE(stream->Expanded());
    EXPECT_EQ(form->List.Selected(), stream);

    Open(Node({ "Radio", "Pop", "Short rates" }));
    // Rate lines too short to hold a number still give a leaf: "URL" plus what follows "#B", so
    // "#BX" becomes "URLX" and a bare "#B" becomes "URL".
    EXPECT_EQ(Captions(Node({ "Radio", "Pop", "Short rates" })), (Strings { "URLX", "URL" }));

    Open(Node({ "Videos" }));
    Open(Node({ "Videos", "Nature" }));
    Open(Node({ "Videos", "Nature", "Whales" }));
    EXPECT_EQ(Captions(Node({ "Videos", "Nature", "Whales" })), Strings { "360 Kbit/s" });
    EXPECT_EQ(Icons(Node({ "Videos", "Nature", "Whales" })), Ints { 2 });
    EXPECT_TRUE(seams.dialogs.messages.empty());
}

TEST_F(PackageTest, NamesAreSearchedAfterTheirParentsLine)
{
    // TV's stream "Pop" comes before Radio's subcategory "Pop": the search starts after "0Radio".
    Open(Node({ "Radio" }));
    // The collection of subcategories ends at a "0" line, so Deep, Klassik and Rock, which belong
    // to later categories, are not taken in.
    EXPECT_EQ(Captions(Node({ "Radio" })), (Strings { "Pop", "Jazz" }));
    Open(Node({ "Radio", "Pop" }));
    EXPECT_EQ(
        Captions(Node({ "Radio", "Pop" })), (Strings { "Radio Pop", "Short rates", "Bad type" }));

    // The last subcategory collects stream lines up to the next "1" line, across "0" lines.
    Open(Node({ "Radio", "Jazz" }));
    EXPECT_EQ(Captions(Node({ "Radio", "Jazz" })), (Strings { "Swing", "Late stream" }));

    // A category named like an earlier line is searched at that earlier line: "Blue" is found
    // as Videos' stream, whose following lines up to "0TV" hold no subcategory.
    Open(Node({ "Blue" }));
    EXPECT_EQ(Captions(Node({ "Blue" })), Strings {});
}

TEST_F(PackageTest, StreamWithoutAddressesEndsEmptyAndASecondExpansionChangesNothing)
{
    Open(Node({ "Videos" }));
    Open(Node({ "Videos", "Nature" }));
    Open(Node({ "Videos", "Nature", "Blue" }));
    // Its only following line is "#PA", so no leaf is added, but the placeholder is removed all
    // the same. Without it the node counts as filled.
    EXPECT_EQ(Node({ "Videos", "Nature", "Blue" })->Count(), 0);

    const std::string before = ui::DescribeTree(form->List);
    ui::TreeNode* nature = Node({ "Videos", "Nature" });
    form->List.Collapse(*nature);
    Open(nature);
    EXPECT_EQ(ui::DescribeTree(form->List), before);
}

TEST_F(PackageTest, ATypeLineWithoutANumberGivesALeafWithoutIconAndTellsTheUser)
{
    Open(Node({ "Radio" }));
    Open(Node({ "Radio", "Pop" }));
    Open(Node({ "Radio", "Pop", "Bad type" }));
    ui::TreeNode* stream = Node({ "Radio", "Pop", "Bad type" });
    EXPECT_EQ(Captions(stream), Strings { "32 Kbit/s" });
    // The leaf is kept although "Flash" is no number; -1 stands for no icon. The tree must also
    // have left its update state, or it would stay frozen after the error.
    EXPECT_EQ(Icons(stream), Ints { -1 });
    EXPECT_FALSE(form->List.Updating());
    ASSERT_EQ(seams.dialogs.messages.size(), 1u);
    EXPECT_NE(seams.dialogs.messages[0].find("#T=Flash"), std::string::npos);
}

TEST_F(PackageTest, AVanishedPackageLeavesTheTreeUsableAndTellsTheUser)
{
    const std::string before = ui::DescribeTree(form->List);
    seams.files.files.erase(fakes::kFolder + "Holvendrix_eng.tsl");
    Open(Node({ "Radio" }));
    ASSERT_EQ(seams.dialogs.messages.size(), 1u);
    EXPECT_NE(seams.dialogs.messages[0].find("No such file"), std::string::npos);
    // The placeholder has to survive a failed read, because it marks the node as not yet filled.
    // Losing it would leave Radio empty for good.
    EXPECT_EQ(Captions(Node({ "Radio" })), Strings { "Dummy" });
    EXPECT_FALSE(form->List.Updating());

    // Once the file is back, the same node fills.
    Put("Holvendrix_eng.tsl", fakes::FileText(kPackage));
    // Closing the node first makes the next Open() a fresh expansion, which is what starts the
    // fill.
    form->List.Collapse(*Node({ "Radio" }));
    Open(Node({ "Radio" }));
    EXPECT_EQ(Captions(Node({ "Radio" })), (Strings { "Pop", "Jazz" }));
    (void)before;
}

TEST_F(PackageTest, AnEditedPackageShowsItsNewChildrenInNodesExpandedLater)
{
    Strings edited = kPackage;
    // Index 14 lies between "0Radio" and "1Pop", so Talk becomes Radio's first child. The text is
    // written with bare line feeds, which the reader accepts as well as CRLF.
    edited.insert(edited.begin() + 14, "1Talk");
    Put("Holvendrix_eng.tsl", fakes::FileText(edited, "\n"));
    Open(Node({ "Radio" }));
    EXPECT_EQ(Captions(Node({ "Radio" })), (Strings { "Talk", "Pop", "Jazz" }));
}

TEST_F(PackageTest, TheFillWalksItsOwnLinesWhileANestedLoadReplacesThem)
{
    // At the first load, selecting each new subcategory opens the closed last category, whose
    // expanding event loads the package again in the middle of the fill. Every read after the
    // first sees a different, much shorter package.
    int packageReads = 0;
    // The hook swaps the text before the second and later reads of a package. Counting starts
    // here, so the load done in SetUp() is not included, and reads of other files are ignored.
    seams.files.beforeRead = [&](const std::string& path, int) {
        if (path.ends_with(".tsl") && ++packageReads > 1) {
            seams.files.files[path] = "0Other\r\n";
        }
    };
    Create();
    EXPECT_GT(packageReads, 1) << "the nested load ran";
    EXPECT_EQ(Captions(Node({ "Musik" })), (Strings { "Klassik", "Rock" }));
    // The shared lines end up as the nested load left them, while the tree above shows the first
    // package. That holds only if the fill works on a copy of its own.
    EXPECT_EQ(form->CatalogueLines->ToLines(), app::Lines { "0Other" });
    EXPECT_FALSE(form->List.Updating());
}

// A real subcategory named like the placeholder used to make the load started by the tree's
// expanding event refill the category being filled, freeing the node the fill was adding.
TEST_F(PackageTest, ASubcategoryNamedDummyIsFilledOnceAndKeepsItsStreams)
{
    // Inserting two places before the end puts "1Dummy" right after "0Musik", so it is the first
    // child, the position where a placeholder would stand.
    Strings package = kPackage;
    package.insert(package.end() - 2, { "1Dummy", "2X", "#U=http://a", "#B=128", "#T=1" });
    Put("Holvendrix_eng.tsl", fakes::FileText(package));
    Create();
    ui::TreeNode* musik = Node({ "Musik" });
    EXPECT_EQ(Captions(musik), (Strings { "Dummy", "Klassik", "Rock" }));
    Open(musik);
    Open(musik);
    EXPECT_EQ(Captions(Node({ "Musik" })), (Strings { "Dummy", "Klassik", "Rock" }));
    Open(Node({ "Musik", "Dummy" }));
    EXPECT_EQ(Captions(Node({ "Musik", "Dummy" })), Strings { "X" });
    EXPECT_FALSE(form->List.Updating());
}

// Selecting a placeholder under a closed category opens the category, whose fill removes the
// placeholder: the selection must not point at the freed node.
TEST_F(PackageTest, SelectingANodeThatTheOpeningRemovesKeepsTheSelectionOnALiveNode)
{
    ui::TreeNode* radio = Node({ "Radio" });
    form->List.Select(radio);
    // This pointer is dead once the placeholder has been selected, since opening Radio frees the
    // node. From then on nodes are looked up by their path.
    ui::TreeNode* placeholder = radio->Item(0);
    form->List.Select(placeholder);
    EXPECT_EQ(form->List.Selected(), Node({ "Radio" }));
    EXPECT_EQ(Captions(Node({ "Radio" })), (Strings { "Pop", "Jazz" }));
    form->List.Select(Node({ "Radio", "Jazz" }));
    EXPECT_EQ(form->List.Selected()->Text(), "Jazz");
}

struct TruncatedCase {
    const char* name;
    std::string text;
    Strings leaves;
    Ints icons;
};

// Makes googletest name a failing case instead of dumping the members of the structure.
void PrintTo(const TruncatedCase& c, std::ostream* os)
{
    *os << c.name;
}

class TruncatedPackageTest : public fakes::MainWindowFixture,
                             public testing::WithParamInterface<TruncatedCase> { };

// A block cut short at the end of the file reads the missing lines as empty.
TEST_P(TruncatedPackageTest, BlocksCutShortReadNothingPastTheEnd)
{
    Put("Holvendrix_eng.tsl", "0C\r\n1S\r\n2X\r\n" + GetParam().text);
    Create();
    // C is the only category and therefore the last one, so the load has opened it already and the
    // walk can begin at S.
    Open(Node({ "C", "S" }));
    Open(Node({ "C", "S", "X" }));
    ui::TreeNode* stream = Node({ "C", "S", "X" });
    EXPECT_EQ(Captions(stream), GetParam().leaves);
    EXPECT_EQ(Icons(stream), GetParam().icons);
}

// The NUL case needs its length of 24 given, or the string would end at the NUL. There the rate
// reads as 1 and the type line is lost. The last case has the smallest int as its type: taking one
// off for the icon would overflow, so it must give -1.
INSTANTIATE_TEST_SUITE_P(Ends, TruncatedPackageTest,
    testing::Values(TruncatedCase { "OnlyAddress", "#U=http://x", { "URL" }, { -1 } },
        TruncatedCase { "NoType", "#U=http://x\r\n#B=128", { "128 Kbit/s" }, { -1 } },
        TruncatedCase { "TypeNoNewline", "#U=http://x\r\n#B=128\r\n#T=2", { "128 Kbit/s" }, { 1 } },
        TruncatedCase { "NulCutsBlock", std::string("#U=http://x\r\n#B=1\0\r\n#T=2", 24),
            { "1 Kbit/s" }, { -1 } },
        TruncatedCase { "HugeType", "#U=a\r\n#B=1\r\n#T=-2147483648\r\n", { "1 Kbit/s" }, { -1 } }),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
