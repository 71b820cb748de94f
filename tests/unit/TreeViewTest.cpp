/*
 * Checks how a tree view opens, selects, deletes and numbers its nodes, on a form and tree built
 * afresh for each test. The tests set callbacks on the tree and then call it; some callbacks
 * change the tree again from inside the opening they are told about. Node pointers are kept across
 * calls to compare identity, so one is of use only until its node is deleted or the tree cleared.
 * The last test fills the tree from a row source and expects the numbering of ordinary roots.
 */
#include "ui/TreeView.h"
#include "fakes/FakeSeams.h"

#include <gtest/gtest.h>

namespace {

// The tree is given the form's address, so the form is declared first and, as members are
// destroyed in reverse order, outlives it.
struct TreeFixture : testing::Test {
    fakes::FixedTextMetrics metrics;
    ui::Form form { "F", "F", 100, 100, metrics };
    ui::TreeView tree { &form, "List", 0, 0, 100, 100 };
};

TEST_F(TreeFixture, SelectingANodeInClosedParentsOpensThemOutermostFirstThroughExpanding)
{
    ui::TreeNode* a = tree.AddChild(nullptr, "a");
    ui::TreeNode* b = tree.AddChild(a, "b");
    ui::TreeNode* c = tree.AddChild(b, "c");
    std::vector<std::string> expanding;
    tree.OnExpanding = [&](ui::TreeNode& n) {
        expanding.emplace_back(n.Text());
        EXPECT_FALSE(n.Expanded()) << "the event comes before the node shows open";
    };
    int changes = 0;
    tree.OnChange = [&] { ++changes; };

    // c sits in two closed parents, so a opens and then b, each after its own event. c is only
    // selected, so it is not reported, and the whole walk counts as one change.
    tree.Select(c);
    EXPECT_EQ(expanding, (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(a->Expanded());
    EXPECT_TRUE(b->Expanded());
    EXPECT_EQ(tree.Selected(), c);
    EXPECT_EQ(changes, 1);

    tree.Select(c);
    EXPECT_EQ(changes, 1) << "selecting the selected node changes nothing";
}

TEST_F(TreeFixture, ReopeningFromInsideTheExpandingHandlerIsNotReportedAgain)
{
    ui::TreeNode* a = tree.AddChild(nullptr, "a");
    tree.AddChild(a, "Dummy");
    int events = 0;
    tree.OnExpanding = [&](ui::TreeNode& n) {
        ++events;
        // Replaces the placeholder while n is still opening. Selecting the new child needs n open,
        // so the tree comes back to the same node; a second event here would run this handler
        // again without end.
        tree.DeleteChildren(n);
        ui::TreeNode* child = tree.AddChild(&n, "child");
        tree.Select(child); // opens n again from inside its own event
    };
    tree.Expand(*a);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(a->Expanded());

    ui::TreeNode* leaf = tree.AddChild(nullptr, "leaf");
    tree.Expand(*leaf);
    EXPECT_EQ(events, 1) << "a node without children has nothing to open";
}

TEST_F(TreeFixture, DeletingChildrenMovesAVanishingSelectionToTheirParentAndCloses)
{
    ui::TreeNode* a = tree.AddChild(nullptr, "a");
    ui::TreeNode* b = tree.AddChild(a, "b");
    tree.Select(b);
    // Selecting b has opened a. With b gone the selection falls back to a, which has nothing left
    // to show.
    tree.DeleteChildren(*a);
    EXPECT_EQ(tree.Selected(), a);
    EXPECT_EQ(a->Count(), 0);
    EXPECT_FALSE(a->Expanded());

    tree.Clear();
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(tree.Selected(), nullptr);
}

TEST_F(TreeFixture, BatchUpdatesNestAndAGuardAlwaysEndsThem)
{
    {
        ui::TreeUpdateGuard outer(tree);
        {
            ui::TreeUpdateGuard inner(tree);
        }
        // Two updates began and one has ended, so the tree must still be updating; a plain flag
        // cleared by the inner guard would fail here.
        EXPECT_TRUE(tree.Updating());
    }
    EXPECT_FALSE(tree.Updating());
}

// An expanding handler may refill an ancestor and so remove the node being opened, or the node
// being selected: the tree then neither touches the removed node nor keeps it selected, also
// when a new node takes over its address.
TEST_F(TreeFixture, AnOpeningThatRemovesTheNodeItOpensOrSelectsLeavesNoDanglingNode)
{
    ui::TreeNode* a = tree.AddChild(nullptr, "a");
    ui::TreeNode* b = tree.AddChild(a, "b");
    ui::TreeNode* c = tree.AddChild(b, "c");
    tree.Select(a);
    tree.Collapse(*a);
    tree.OnExpanding = [&](ui::TreeNode& n) {
        // The event for a passes untouched, and only the one for b refills a. After the deletion n
        // refers to a freed node and must not be read again.
        if (n.Text() == "b") {
            tree.DeleteChildren(*a); // frees b and c
            tree.AddChild(a, "new b");
        }
    };
    tree.Select(c);
    EXPECT_EQ(tree.Selected(), a);
    EXPECT_EQ(ui::DescribeTree(tree), "a (-1)\n  new b (-1)\n");

    tree.OnExpanding = [&](ui::TreeNode& n) {
        tree.DeleteChildren(n);
        tree.AddChild(&n, "again");
    };
    ui::TreeNode* d = tree.AddChild(nullptr, "d");
    ui::TreeNode* placeholder = tree.AddChild(d, "Dummy");
    // Reaching Dummy opens d, and the handler then swaps Dummy for a new child. d itself survives,
    // so its opening is completed.
    tree.UserDoubleClick(placeholder);
    EXPECT_EQ(tree.Selected(), a) << "the selection stays where it was";
    EXPECT_TRUE(d->Expanded());
    // The four are a, "new b", d and "again".
    EXPECT_EQ(tree.TotalCount(), 4);
}

// A long flat list added as rows: they count, show, move and select as roots do, and mix with
// roots added one by one after them.
struct Rows : ui::TreeRows {
    std::vector<std::string> captions;
    int Count() const override { return static_cast<int>(captions.size()); }
    // The view points into the stored string, so captions must not change while a view is in use.
    // The index is not checked: row has to be from 0 to Count() - 1.
    std::string_view Caption(int row) const override
    {
        return captions[static_cast<std::size_t>(row)];
    }
    int Icon(int row) const override { return row % 3; }
};

ui::KeyPress Press(ui::Key key)
{
    ui::KeyPress press;
    press.key = key;
    return press;
}

// The time is passed in, so a test sets the pause between letters without waiting.
ui::KeyPress Type(const char* text, std::uint64_t timeMs)
{
    ui::KeyPress press;
    press.text = text;
    press.timeMs = timeMs;
    return press;
}

TEST_F(TreeFixture, RowsActAsRootsBeforeTheRootsAddedAfterThem)
{
    auto rows = std::make_shared<Rows>();
    rows->captions = { "alpha", "bravo", "alpha", "charlie" };
    tree.AddRoots(rows);
    ui::TreeNode* tail = tree.AddChild(nullptr, "delta");
    ui::TreeNode* leaf = tree.AddChild(tail, "echo");
    EXPECT_EQ(tree.RootCount(), 5);
    EXPECT_EQ(tree.TotalCount(), 6);
    EXPECT_EQ(ui::DescribeTree(tree),
        "alpha (0)\nbravo (1)\nalpha (2)\ncharlie (0)\ndelta (-1)\n  echo (-1)\n");

    ui::TreeNode* third = tree.Root(2);
    EXPECT_EQ(third->Text(), "alpha");
    EXPECT_EQ(third->ImageIndex(), 2);
    EXPECT_EQ(tree.Root(2), third) << "a row's node is made once";
    EXPECT_EQ(tree.IndexAmongSiblings(third), 2);
    EXPECT_EQ(tail->Row(), 4);

    // Absolute places count the rows, and the made ones with what they hold.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tree.AbsoluteIndex(tree.NodeAt(i)), i);
    }
    // delta was never opened, yet its child echo has a place: absolute places count closed nodes'
    // children too.
    EXPECT_EQ(tree.NodeAt(5), leaf);
    EXPECT_EQ(tree.NodeAt(6), nullptr);
    // The new child takes place 3, right after its parent at 2, which pushes charlie to 4 and
    // delta to 5.
    tree.AddChild(third, "inside");
    EXPECT_EQ(tree.NodeAt(3)->Text(), "inside");
    EXPECT_EQ(tree.AbsoluteIndex(tail), 5);

    // Keys move over the rows as over any root, and letters find them by caption.
    tree.Select(tree.Root(0));
    tree.UserKey(Press(ui::Key::Down), 1);
    EXPECT_EQ(tree.Selected(), tree.Root(1));
    tree.UserKey(Press(ui::Key::End), 1);
    EXPECT_EQ(tree.Selected(), tail);
    tree.UserKey(Type("c", 1000), 1);
    EXPECT_EQ(tree.Selected(), tree.Root(3));
    // Four seconds after "c" this starts a new search; joined as "ca" it would match no caption.
    // The "a" 100 ms later is not joined to "aa" either, but moves on from row 0 to row 2.
    tree.UserKey(Type("a", 5000), 1);
    EXPECT_EQ(tree.Selected(), tree.Root(0));
    tree.UserKey(Type("a", 5100), 1);
    EXPECT_EQ(tree.Selected(), third) << "the same letter again goes to the next";

    tree.Clear();
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(tree.TotalCount(), 0);
    EXPECT_EQ(tree.Selected(), nullptr);
    EXPECT_EQ(ui::DescribeTree(tree), "");
}

} // namespace
