// The Qt tree binder against its model, on the offscreen platform: the widget mirrors every
// change of the ui::TreeView, hands keys and clicks back to it, and stays in step when the
// model's handlers change the tree while the widget is still reporting.
#include "qtview/TreeWidget.h"
#include "fakes/FakeSeams.h"
#include "qtview/Pictures.h"
#include "ui/TreeView.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TreeWidgetTest : testing::Test {
    fakes::FixedTextMetrics metrics;
    ui::Form form { "F", "F", 200, 300, metrics };
    ui::TreeView tree { &form, "List", 0, 0, 200, 300 };
    qtview::Pictures pictures;
    std::unique_ptr<qtview::TreeWidget> widget;

    void Show()
    {
        widget = std::make_unique<qtview::TreeWidget>(tree, pictures, nullptr);
        widget->resize(200, 300);
        widget->show();
        widget->setFocus();
    }

    // The picture a row shows, as an index of the tree's icons; -1 for none.
    int IconIndex(const QModelIndex& index) const
    {
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        for (int i = 0; i < 5; ++i) {
            if (pictures.TreeIcon(i).cacheKey() == icon.cacheKey()) {
                return i;
            }
        }
        return icon.isNull() ? -1 : -2;
    }

    void Describe(const QModelIndex& index, int level, std::string& out) const
    {
        out.append(static_cast<std::size_t>(level) * 2, ' ');
        out += index.data().toString().toStdString();
        out += " (" + std::to_string(IconIndex(index)) + ")";
        if (widget->isExpanded(index)) {
            out += " [open]";
        }
        out += '\n';
        const QAbstractItemModel& model = *widget->model();
        for (int i = 0; i < model.rowCount(index); ++i) {
            Describe(model.index(i, 0, index), level + 1, out);
        }
    }

    // The view's rows in the form of ui::DescribeTree.
    std::string WidgetTree() const
    {
        std::string out;
        const QAbstractItemModel& model = *widget->model();
        for (int i = 0; i < model.rowCount({}); ++i) {
            Describe(model.index(i, 0, {}), 0, out);
        }
        return out;
    }

    int TopLevelRows() const { return widget->model()->rowCount({}); }

    // The selected node's path of captions, "" for none.
    static std::string PathOf(const ui::TreeNode* node)
    {
        std::string path;
        for (; node != nullptr; node = node->Parent()) {
            path = "/" + std::string(node->Text()) + path;
        }
        return path;
    }
    static std::string PathOf(QModelIndex index)
    {
        std::string path;
        for (; index.isValid(); index = index.parent()) {
            path = "/" + index.data().toString().toStdString() + path;
        }
        return path;
    }

    // View and model agree: the same rows, icons and open nodes, and the selected node is
    // the current row and the only highlighted one.
    void ExpectInStep()
    {
        EXPECT_EQ(WidgetTree(), ui::DescribeTree(tree));
        EXPECT_EQ(PathOf(widget->currentIndex()), PathOf(tree.Selected()));
        const QModelIndexList highlighted = widget->selectionModel()->selectedIndexes();
        if (tree.Selected() == nullptr) {
            EXPECT_TRUE(highlighted.isEmpty());
        } else {
            ASSERT_EQ(highlighted.size(), 1);
            EXPECT_EQ(PathOf(highlighted.front()), PathOf(tree.Selected()));
        }
    }

    void Key(int key)
    {
        QTest::keyClick(widget.get(), static_cast<Qt::Key>(key));
        QApplication::processEvents();
    }

    ui::TreeNode* Add(ui::TreeNode* parent, const std::string& text, int icon)
    {
        ui::TreeNode* node = tree.AddChild(parent, text);
        tree.SetImageIndex(*node, icon);
        tree.SetSelectedIndex(*node, icon);
        return node;
    }

    // The row showing the node's caption, found as a user would: by what it shows.
    QModelIndex ItemOf(const ui::TreeNode& node)
    {
        const QModelIndexList found = widget->model()->match(widget->model()->index(0, 0, {}),
            Qt::DisplayRole, QString::fromUtf8(node.Text().data(), node.Text().size()), -1,
            Qt::MatchExactly | Qt::MatchRecursive);
        return found.size() == 1 ? found.front() : QModelIndex();
    }

    void Click(const ui::TreeNode& node)
    {
        const QModelIndex item = ItemOf(node);
        ASSERT_TRUE(item.isValid()) << node.Text();
        QTest::mouseClick(
            widget->viewport(), Qt::LeftButton, Qt::NoModifier, widget->visualRect(item).center());
        QApplication::processEvents();
    }
};

TEST_F(TreeWidgetTest, MirrorsTheModelBuiltBeforeAndChangedAfter)
{
    ui::TreeNode* radio = Add(nullptr, "Radio", 4);
    ui::TreeNode* rock = Add(radio, "Rock", 4);
    Add(rock, "Dummy", -1);
    Add(nullptr, "TV", 3);
    tree.Select(rock);
    Show();
    ExpectInStep();

    ui::TreeNode* video = Add(nullptr, "Videos", 3);
    Add(video, "Dummy", -1);
    tree.Expand(*video);
    ExpectInStep();

    tree.DeleteChildren(*video);
    ui::TreeNode* clips = Add(video, "Clips", 3);
    tree.SetImageIndex(*radio, 0);
    tree.Collapse(*radio);
    ExpectInStep();

    tree.Select(clips);
    EXPECT_TRUE(video->Expanded());
    ExpectInStep();

    tree.FullCollapse();
    ExpectInStep();

    tree.Clear();
    ExpectInStep();
    EXPECT_EQ(TopLevelRows(), 0);
}

TEST_F(TreeWidgetTest, TheSelectedNodeShowsItsSelectedIconAndTheOthersTheirIcon)
{
    ui::TreeNode* a = Add(nullptr, "a", 0);
    ui::TreeNode* b = Add(nullptr, "b", 1);
    tree.SetSelectedIndex(*a, 2);
    Show();

    tree.Select(a);
    EXPECT_EQ(IconIndex(ItemOf(*a)), 2);
    tree.SetSelectedIndex(*a, 3);
    EXPECT_EQ(IconIndex(ItemOf(*a)), 3);
    tree.Select(b);
    EXPECT_EQ(IconIndex(ItemOf(*a)), 0);
    EXPECT_EQ(IconIndex(ItemOf(*b)), 1);
}

TEST_F(TreeWidgetTest, ABatchUpdateHoldsPaintingUntilTheOutermostEnd)
{
    Show();
    {
        ui::TreeUpdateGuard outer(tree);
        EXPECT_FALSE(widget->updatesEnabled());
        {
            ui::TreeUpdateGuard inner(tree);
            Add(nullptr, "a", 0);
        }
        EXPECT_FALSE(widget->updatesEnabled());
    }
    EXPECT_TRUE(widget->updatesEnabled());
    ExpectInStep();
}

TEST_F(TreeWidgetTest, KeysOpenCloseAndMoveThroughTheModel)
{
    struct Case {
        const char* start;
        int key;
        const char* selected;
        bool aOpen; // afterwards
    };
    const Case cases[] = {
        { "/a", Qt::Key_Right, "/a", true },
        { "/a", Qt::Key_Plus, "/a", true },
        { "/a/b", Qt::Key_Left, "/a", true }, // a closed child goes to its parent
        { "/a/b", Qt::Key_Minus, "/a", true },
        { "/a", Qt::Key_Down, "/c", false }, // the toolkit's own moves reach the model
        { "/a/b", Qt::Key_Up, "/a", true },
        { "/a/b", Qt::Key_Down, "/c", true },
        { "/a", Qt::Key_End, "/c", false },
        { "/a/b", Qt::Key_C, "/c", true }, // a letter goes to the next node beginning with it
        { "/c", Qt::Key_Home, "/a", false },
    };
    ui::TreeNode* a = Add(nullptr, "a", 0);
    ui::TreeNode* b = Add(a, "b", 1);
    ui::TreeNode* c = Add(nullptr, "c", 2);
    int keyDowns = 0;
    tree.OnKeyDown = [&] { ++keyDowns; };
    Show();

    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.start) + " key " + std::to_string(test.key));
        tree.FullCollapse();
        tree.Select(std::string(test.start) == "/a" ? a : std::string(test.start) == "/c" ? c : b);
        keyDowns = 0;
        Key(test.key);
        EXPECT_EQ(keyDowns, 1);
        EXPECT_EQ(PathOf(tree.Selected()), test.selected);
        EXPECT_EQ(a->Expanded(), test.aOpen);
        ExpectInStep();
    }

    // Left and Minus on an open node close it and keep it selected.
    for (const int key : { Qt::Key_Left, Qt::Key_Minus }) {
        tree.Select(a);
        tree.Expand(*a);
        Key(key);
        EXPECT_FALSE(a->Expanded());
        EXPECT_EQ(tree.Selected(), a);
        ExpectInStep();
    }
}

TEST_F(TreeWidgetTest, ModelDrivenChangesDoNotEchoBackIntoTheModel)
{
    ui::TreeNode* a = Add(nullptr, "a", 0);
    ui::TreeNode* b = Add(a, "b", 1);
    Add(nullptr, "c", 2);
    Show();
    int changes = 0;
    int expandings = 0;
    tree.OnChange = [&] { ++changes; };
    tree.OnExpanding = [&](ui::TreeNode&) { ++expandings; };

    tree.Select(b); // opens a, then selects b
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(expandings, 1);
    tree.DeleteChildren(*a); // the selection moves to a: one change, by the model
    EXPECT_EQ(changes, 2);
    tree.Clear();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(expandings, 1);
    ExpectInStep();
}

// The catalogue fills a node while it opens: the placeholder goes, the children come, each is
// selected for a moment and the selection returns (which re-enters the opening).
TEST_F(TreeWidgetTest, FillingANodeFromItsExpandingHandlerKeepsWidgetAndModelInStep)
{
    ui::TreeNode* radio = Add(nullptr, "Radio", 4);
    Add(radio, "Dummy", -1);
    Add(nullptr, "TV", 3);
    int nested = 0;
    tree.OnExpanding = [&](ui::TreeNode& node) {
        ++nested;
        if (node.LastChild() == nullptr || node.LastChild()->Text() != "Dummy") {
            return;
        }
        ui::TreeUpdateGuard batch(tree);
        tree.DeleteChildren(node);
        for (const char* name : { "Rock", "Jazz" }) {
            ui::TreeNode* child = Add(&node, name, node.ImageIndex());
            Add(child, "Dummy", -1);
            tree.Select(child);
            tree.Select(&node);
        }
    };
    Show();
    tree.Select(radio);

    Key(Qt::Key_Right);
    EXPECT_TRUE(radio->Expanded());
    EXPECT_EQ(radio->Count(), 2);
    EXPECT_EQ(tree.Selected(), radio);
    EXPECT_TRUE(widget->updatesEnabled());
    ExpectInStep();

    // A double click opens a closed node through the same handler.
    tree.FullCollapse();
    nested = 0;
    tree.Select(radio->Item(0));
    ASSERT_EQ(nested, 1) << "selecting Rock opened Radio";
    Click(*radio->Item(0)); // the first press of a double click
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier,
        widget->visualRect(ItemOf(*radio->Item(0))).center());
    QApplication::processEvents();
    EXPECT_EQ(radio->Item(0)->Count(), 2);
    EXPECT_TRUE(radio->Item(0)->Expanded());
    ExpectInStep();
}

// A change handler that moves the selection elsewhere while the toolkit is still reporting the
// user's move: what the model ends with is what the widget shows.
TEST_F(TreeWidgetTest, AChangeHandlerThatRedirectsTheSelectionWins)
{
    ui::TreeNode* a = Add(nullptr, "a", 0);
    ui::TreeNode* b = Add(nullptr, "b", 1);
    ui::TreeNode* c = Add(nullptr, "c", 2);
    Show();
    tree.Select(a);
    // "b" may not be chosen: the handler sends the selection on to "c".
    tree.OnChange = [&] {
        if (tree.Selected() == b) {
            tree.Select(c);
        }
    };

    Key(Qt::Key_Down);
    EXPECT_EQ(tree.Selected(), c);
    ExpectInStep();

    tree.Select(a);
    Click(*b);
    EXPECT_EQ(tree.Selected(), c);
    ExpectInStep();
}

// A change handler that rebuilds the tree (a package opened in its place) while the toolkit
// is still reporting the user's move.
TEST_F(TreeWidgetTest, AChangeHandlerThatRebuildsTheTreeLeavesNoStaleItems)
{
    ui::TreeNode* a = Add(nullptr, "a", 0);
    ui::TreeNode* b = Add(nullptr, "b", 1);
    Show();
    tree.Select(a);
    bool rebuilt = false;
    tree.OnChange = [&] {
        if (!rebuilt && tree.Selected() == b) {
            rebuilt = true;
            tree.Clear();
            ui::TreeNode* x = Add(nullptr, "x", 3);
            Add(x, "y", 4);
            Add(nullptr, "z", 0);
        }
    };

    Click(*b);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(tree.Selected(), nullptr) << PathOf(tree.Selected());
    ExpectInStep();

    Key(Qt::Key_Down); // the toolkit's cursor must not point into the old items
    ExpectInStep();
}

// A playlist's entries come as rows, added in a batch as the loader does: the view shows them
// as roots, and what the user picks becomes the tree's node.
TEST_F(TreeWidgetTest, RowsAddedInABatchShowAsRootsAndTheUsersChoiceReachesTheModel)
{
    struct Rows : ui::TreeRows {
        int Count() const override { return 3; }
        std::string_view Caption(int row) const override
        {
            static const char* const names[] = { "one", "two", "three" };
            return names[row];
        }
        int Icon(int row) const override { return row; }
    };
    // As the main window does: the selected node shows its own icon when selected too.
    tree.OnChange = [&] {
        if (ui::TreeNode* selected = tree.Selected()) {
            tree.SetSelectedIndex(*selected, selected->ImageIndex());
        }
    };
    Show();
    {
        ui::TreeUpdateGuard batch(tree);
        tree.AddRoots(std::make_shared<Rows>());
        tree.Select(tree.Root(0));
    }
    ExpectInStep();
    EXPECT_EQ(WidgetTree(), "one (0)\ntwo (1)\nthree (2)\n");

    Click(*tree.Root(1));
    EXPECT_EQ(PathOf(tree.Selected()), "/two");
    Key(Qt::Key_T); // "two" is selected: the next beginning with t
    EXPECT_EQ(PathOf(tree.Selected()), "/three");
    ExpectInStep();

    tree.Clear();
    ExpectInStep();
    EXPECT_EQ(TopLevelRows(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Headless wherever it runs, whatever display there is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
