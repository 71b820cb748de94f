#pragma once

#include "ui/Controls.h"
#include "ui/Keys.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TreeView;

// A node of a TreeView, owned by the tree. Kept small: the caption lives in the tree's caption
// store (or, for a row's node, in the rows' store), the children in a list of their own only
// for a node that has some.
class TreeNode {
public:
    std::string_view Text() const { return { text_, length_ }; }
    int ImageIndex() const { return imageIndex_; }
    int SelectedIndex() const { return selectedIndex_; }
    TreeNode* Parent() const { return parent_; }
    int Level() const;
    bool Expanded() const { return expanded_; }
    int Count() const { return children_ ? static_cast<int>(children_->size()) : 0; }
    TreeNode* Item(int index) const { return (*children_)[static_cast<std::size_t>(index)]; }
    TreeNode* LastChild() const
    {
        return children_ && !children_->empty() ? children_->back() : nullptr;
    }
    // The node's place among its siblings: children are only ever added at the end or all
    // removed, so it never changes.
    int Row() const { return static_cast<int>(row_); }

private:
    TreeNode* parent_ = nullptr;
    const char* text_ = "";
    std::unique_ptr<std::vector<TreeNode*>> children_;
    std::uint32_t length_ = 0;
    std::uint32_t row_ = 0;
    // Unique within the tree's life: tells a node from a new one at a reused address.
    std::uint64_t serial_ = 0;
    int imageIndex_ = -1;
    int selectedIndex_ = -1;
    bool expanded_ = false;
    bool expanding_ = false;

    friend class TreeView;
};

// What the view needs to mirror the tree without rebuilding it on every change. Rows are
// reported before and after they come or go (parent null for the roots), so a view can keep
// its own indexes valid.
class TreeObserver {
public:
    virtual ~TreeObserver() = default;
    virtual void RowsInserting(TreeNode* parent, int first, int last) = 0;
    virtual void RowsInserted(TreeNode* parent) = 0;
    virtual void RowsRemoving(TreeNode* parent, int first, int last) = 0;
    virtual void RowsRemoved(TreeNode* parent) = 0;
    virtual void NodeChanged(TreeNode& node) = 0;
    virtual void ExpandedChanged(TreeNode& node) = 0;
    virtual void SelectionChanged(TreeNode* selected) = 0;
    virtual void UpdatingChanged(bool updating) = 0;
};

// The roots of a long flat list (a loaded playlist), read from where they are kept when asked:
// the tree makes a node of a row only once something needs the node itself.
class TreeRows {
public:
    virtual ~TreeRows() = default;
    virtual int Count() const = 0;
    virtual std::string_view Caption(int row) const = 0;
    virtual int Icon(int row) const = 0;
};

// A tree of captioned nodes with icons, as the catalogue uses it. Selecting a node inside a
// closed parent opens that parent first, and every opening runs OnExpanding before the node
// shows as open, so handlers may re-enter the tree from there.
class TreeView : public Control {
public:
    TreeView(Control* parent, std::string name, int left, int top, int width, int height);
    ~TreeView() override;

    void SetObserver(TreeObserver* observer) { observer_ = observer; }

    // Adds a child of parent, or a root node when parent is null, as the last child.
    TreeNode* AddChild(TreeNode* parent, std::string_view text);
    // Adds the rows as roots, before any root added with AddChild; on an empty tree only. The
    // captions are views into the rows' store, which the tree keeps.
    void AddRoots(std::shared_ptr<const TreeRows> rows);
    void DeleteChildren(TreeNode& node);
    void Clear();

    int RootCount() const { return rowCount_ + static_cast<int>(roots_.size()); }
    // All nodes, and a node's place when they are counted from the top, parents before their
    // children (the toolkit's absolute index); -1 / null outside the tree.
    int TotalCount() const { return totalCount_; }
    int AbsoluteIndex(const TreeNode* node) const;
    TreeNode* NodeAt(int absoluteIndex) const;
    // The node's place among its siblings (roots count as siblings of each other).
    int IndexAmongSiblings(const TreeNode* node) const;
    // The root at index, made from its row first if need be.
    TreeNode* Root(int index) const;
    bool Empty() const { return RootCount() == 0; }
    // What a root shows, without making a node of a row.
    std::string_view RootText(int index) const;
    int RootImageIndex(int index) const;
    // The root's node if it has one: null for a row no one has asked for yet, which has no
    // children, is closed and shows its row's icon.
    TreeNode* MadeRoot(int index) const;

    TreeNode* Selected() const { return selected_; }
    void Select(TreeNode* node);
    void SetImageIndex(TreeNode& node, int index);
    void SetSelectedIndex(TreeNode& node, int index);

    void Expand(TreeNode& node);
    void Collapse(TreeNode& node);
    void FullCollapse();

    // Batch update: the view stops repainting until the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateDepth_ > 0; }

    // Events, as the form's handlers see them.
    std::function<void(TreeNode&)> OnExpanding;
    std::function<void()> OnChange;
    std::function<void()> OnDblClick;
    std::function<void()> OnKeyDown;

    // Entry points for the view: what the user did.
    void UserDoubleClick(TreeNode* node);
    void UserToggle(TreeNode& node);
    // A key pressed in the tree, after OnKeyDown: Right and Plus open the selected node, Left
    // and Minus close it or, closed, go to its parent; Up, Down, Home, End and the page keys
    // (pageRows rows) move through the nodes shown, from the first when none is selected;
    // printable letters go to the next shown node whose caption begins with them. False for a
    // key the tree leaves to the window (Enter, Escape, shortcuts).
    bool UserKey(const KeyPress& key, int pageRows);

    // The nodes a tree shows, top to bottom: the roots and the children of open nodes. Makes a
    // node of every row; for tests.
    std::vector<TreeNode*> ShownNodes() const;

private:
    // The rows shown below the roots' rows: the open nodes' descendants and the roots added
    // with AddChild, top to bottom.
    std::vector<TreeNode*> ShownBelowRows() const;
    // A node from the pool (a removed one when there is one), filled in.
    TreeNode* MakeNode(TreeNode* parent, std::string_view caption, int row) const;
    TreeNode* NodeAt(const TreeNode& parent, int remaining) const;
    TreeNode* NodeAt(const std::vector<TreeNode*>& nodes, int remaining) const;
    std::string_view StoreCaption(std::string_view text);
    void RemoveChildren(std::vector<TreeNode*>& children, TreeNode* parent);
    void Recycle(TreeNode& node);
    static int SubtreeSize(const TreeNode& node);
    void CollapseSubtree(TreeNode& node);
    bool Contains(const TreeNode& ancestor, const TreeNode* node) const;
    // Whether the node with this address and serial is still in the tree; reads neither.
    bool Attached(const TreeNode* node, std::uint64_t serial) const;

    // Rows added with AddRoots come first; the nodes made of them wait in madeRows_.
    std::shared_ptr<const TreeRows> rows_;
    int rowCount_ = 0;
    mutable std::map<int, TreeNode*> madeRows_;
    std::vector<TreeNode*> roots_;
    // Every node lives here; the nodes of removed subtrees wait in free_ for reuse.
    mutable std::deque<TreeNode> pool_;
    mutable std::vector<TreeNode*> free_;
    // The captions, packed into large blocks that never move.
    std::vector<std::unique_ptr<char[]>> captionBlocks_;
    std::size_t captionBlockUsed_ = 0;
    std::size_t captionBlockSize_ = 0;
    TreeNode* selected_ = nullptr;
    TreeObserver* observer_ = nullptr;
    int updateDepth_ = 0;
    int totalCount_ = 0;
    // Counts removed subtrees, so a caller can tell that nodes went while it ran handlers.
    std::uint64_t removals_ = 0;
    mutable std::uint64_t nextSerial_ = 0;
    TypeAhead typeAhead_;
};

// The whole tree as text, one node a line, indented two blanks a level, with its icon and
// "[open]" for an opened node; for diagnostics and tests.
std::string DescribeTree(const TreeView& tree);

// Ends a batch update on every way out of a scope.
class TreeUpdateGuard {
public:
    explicit TreeUpdateGuard(TreeView& tree)
        : tree_(tree)
    {
        tree_.BeginUpdate();
    }
    ~TreeUpdateGuard() { tree_.EndUpdate(); }
    TreeUpdateGuard(const TreeUpdateGuard&) = delete;
    TreeUpdateGuard& operator=(const TreeUpdateGuard&) = delete;

private:
    TreeView& tree_;
};

} // namespace ui
