#include "ui/TreeView.h"
#include "fakes/FakeSeams.h"

#include <gtest/gtest.h>

namespace {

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
    tree.UserDoubleClick(placeholder);
    EXPECT_EQ(tree.Selected(), a) << "the selection stays where it was";
    EXPECT_TRUE(d->Expanded());
    EXPECT_EQ(tree.TotalCount(), 4);
}

} // namespace
