/*
 * Keeps a tree of captions whose first roots may be rows of a shared table, which get a node only
 * when one is asked for. Root positions count those rows first and then the roots added by
 * AddChild, and the index calculations rely on that order. Removed nodes are reused, so code that
 * has called a handler compares removals_ and then asks Attached with a saved serial before it
 * goes on with a node. The observer hears of inserts and removals both before and after they
 * happen, and of selection and opening once they are in place.
 */
#include "ui/TreeView.h"

#include <algorithm>

namespace ui {

int TreeNode::Level() const
{
    int level = 0;
    for (const TreeNode* p = parent_; p != nullptr; p = p->parent_) {
        ++level;
    }
    return level;
}

TreeView::TreeView(Control* parent, std::string name, int left, int top, int width, int height)
    : Control(parent, std::move(name), ControlKind::TreeView)
{
    SetDesignBounds(left, top, width, height);
}

TreeView::~TreeView() = default;

// Takes a removed node from free_ before it grows the pool. Node pointers are held across later
// calls, so pool_ must leave its elements in place as it grows. The node keeps a pointer to the
// caption and no copy, so the bytes must outlive it: AddChild passes text stored in
// captionBlocks_, and Root passes text from the table held by rows_.
TreeNode* TreeView::MakeNode(TreeNode* parent, std::string_view caption, int row) const
{
    TreeNode* node = nullptr;
    if (!free_.empty()) {
        node = free_.back();
        free_.pop_back();
    } else {
        node = &pool_.emplace_back();
    }
    node->parent_ = parent;
    // StoreCaption gives a null pointer for an empty text; the node gets an empty literal instead,
    // so text_ is not null.
    node->text_ = caption.data() != nullptr ? caption.data() : "";
    node->length_ = static_cast<std::uint32_t>(caption.size());
    node->row_ = static_cast<std::uint32_t>(row);
    // Every use of a node gets a new number, and Clear does not restart the count, so a serial
    // saved earlier does not match a later node at the same address.
    node->serial_ = nextSerial_++;
    return node;
}

std::string_view TreeView::StoreCaption(std::string_view text)
{
    // Blocks of 64 KiB hold many captions each; a longer caption gets a block of its own.
    constexpr std::size_t kBlock = 64 * 1024;
    if (text.empty()) {
        return {};
    }
    // A caption is kept in one piece: with 65,530 bytes of a 65,536-byte block used, a text of 10
    // bytes starts a new block and the last 6 stay unused. Older blocks are kept because nodes
    // point into them, and they go only in Clear; removing single nodes gives no caption space
    // back.
    if (captionBlocks_.empty() || captionBlockSize_ - captionBlockUsed_ < text.size()) {
        captionBlockSize_ = std::max(kBlock, text.size());
        captionBlocks_.push_back(std::make_unique_for_overwrite<char[]>(captionBlockSize_));
        captionBlockUsed_ = 0;
    }
    char* at = captionBlocks_.back().get() + captionBlockUsed_;
    std::copy(text.begin(), text.end(), at);
    captionBlockUsed_ += text.size();
    return { at, text.size() };
}

TreeNode* TreeView::AddChild(TreeNode* parent, std::string_view text)
{
    std::vector<TreeNode*>* siblings = &roots_;
    // Roots added singly come after the rows of the table: with 100 rows and 2 such roots, the
    // next one gets row 102.
    int row = rowCount_ + static_cast<int>(roots_.size());
    if (parent != nullptr) {
        if (!parent->children_) {
            parent->children_ = std::make_unique<std::vector<TreeNode*>>();
        }
        siblings = parent->children_.get();
        row = static_cast<int>(siblings->size());
    }
    if (observer_ != nullptr) {
        observer_->RowsInserting(parent, row, row);
    }
    TreeNode* node = MakeNode(parent, StoreCaption(text), row);
    siblings->push_back(node);
    ++totalCount_;
    if (observer_ != nullptr) {
        observer_->RowsInserted(parent);
    }
    return node;
}

void TreeView::AddRoots(std::shared_ptr<const TreeRows> rows)
{
    // The rows take positions from 0, so they can only come into an empty tree; otherwise the row
    // numbers of roots already there would be wrong.
    if (!Empty() || rows == nullptr || rows->Count() == 0) {
        return;
    }
    const int count = rows->Count();
    if (observer_ != nullptr) {
        observer_->RowsInserting(nullptr, 0, count - 1);
    }
    rows_ = std::move(rows);
    rowCount_ = count;
    // Rows count at once although they have no nodes yet, so Root must not count a row again when
    // it makes the node.
    totalCount_ += count;
    if (observer_ != nullptr) {
        observer_->RowsInserted(nullptr);
    }
}

// Gives null for a row that has no node yet, which lets callers look at a root without making one.
// The index must be in 0 .. RootCount() - 1, as roots_ is read unchecked.
TreeNode* TreeView::MadeRoot(int index) const
{
    if (index < rowCount_) {
        const auto made = madeRows_.find(index);
        return made != madeRows_.end() ? made->second : nullptr;
    }
    return roots_[static_cast<std::size_t>(index - rowCount_)];
}

TreeNode* TreeView::Root(int index) const
{
    if (TreeNode* node = MadeRoot(index)) {
        return node;
    }
    // Making the node changes nothing that is shown, so the observer is not told. From here on the
    // node's own caption and icon count, and RootText and RootImageIndex read them in place of the
    // table's.
    TreeNode* node = MakeNode(nullptr, rows_->Caption(index), index);
    node->imageIndex_ = rows_->Icon(index);
    madeRows_.emplace(index, node);
    return node;
}

std::string_view TreeView::RootText(int index) const
{
    const TreeNode* node = MadeRoot(index);
    return node != nullptr ? node->Text() : rows_->Caption(index);
}

int TreeView::RootImageIndex(int index) const
{
    const TreeNode* node = MadeRoot(index);
    return node != nullptr ? node->ImageIndex() : rows_->Icon(index);
}

// Climbs from node towards its root. A node contains itself, and null is contained in nothing.
bool TreeView::Contains(const TreeNode& ancestor, const TreeNode* node) const
{
    for (const TreeNode* p = node; p != nullptr; p = p->parent_) {
        if (p == &ancestor) {
            return true;
        }
    }
    return false;
}

// Counts the node and all its descendants, open or closed. Nothing is cached, so each call walks
// the whole subtree.
int TreeView::SubtreeSize(const TreeNode& node)
{
    int size = 1;
    for (int i = 0; i < node.Count(); ++i) {
        size += SubtreeSize(*node.Item(i));
    }
    return size;
}

// Walks every node that hangs in the tree, with a list of pending nodes in place of recursion.
// That is costly in a large tree, so callers first check whether removals_ has changed at all.
bool TreeView::Attached(const TreeNode* node, std::uint64_t serial) const
{
    // Compares addresses only, then the serial of a live node: the node asked about may be
    // gone, and a new node may live at its address.
    std::vector<const TreeNode*> pending(roots_.begin(), roots_.end());
    for (const auto& [row, made] : madeRows_) {
        pending.push_back(made);
    }
    while (!pending.empty()) {
        const TreeNode* n = pending.back();
        pending.pop_back();
        if (n == node) {
            return n->serial_ == serial;
        }
        for (int i = 0; i < n->Count(); ++i) {
            pending.push_back(n->Item(i));
        }
    }
    return false;
}

void TreeView::Recycle(TreeNode& node)
{
    // Children go first, because resetting the node drops its list of them.
    for (int i = 0; i < node.Count(); ++i) {
        Recycle(*node.Item(i));
    }
    node = TreeNode();
    --totalCount_;
    free_.push_back(&node);
}

void TreeView::RemoveChildren(std::vector<TreeNode*>& children, TreeNode* parent)
{
    if (children.empty()) {
        return;
    }
    // Counted before the observer and the recycling, so that any caller further up that saved the
    // old value knows its node pointers may be stale.
    ++removals_;
    if (observer_ != nullptr) {
        observer_->RowsRemoving(parent, 0, static_cast<int>(children.size()) - 1);
    }
    for (TreeNode* child : children) {
        Recycle(*child);
    }
    children.clear();
    if (observer_ != nullptr) {
        observer_->RowsRemoved(parent);
    }
}

int TreeView::IndexAmongSiblings(const TreeNode* node) const
{
    return node != nullptr ? node->Row() : -1;
}

int TreeView::AbsoluteIndex(const TreeNode* node) const
{
    if (node == nullptr) {
        return -1;
    }
    // Everything before the node: its ancestors, and the whole subtrees of the siblings before
    // it and before each ancestor.
    int index = 0;
    // Climbs to the root and adds what lies before the node at each level; the extra one at a
    // child level is the parent's own line.
    for (const TreeNode* n = node; n != nullptr; n = n->parent_) {
        if (n->parent_ != nullptr) {
            for (int i = 0; i < n->Row(); ++i) {
                index += SubtreeSize(*n->parent_->Item(i));
            }
            ++index;
            continue;
        }
        // A row without a node is one line; only the made ones can have more.
        index += std::min(n->Row(), rowCount_);
        for (const auto& [row, made] : madeRows_) {
            if (row >= n->Row()) {
                break;
            }
            index += SubtreeSize(*made) - 1;
        }
        for (int i = rowCount_; i < n->Row(); ++i) {
            index += SubtreeSize(*roots_[static_cast<std::size_t>(i - rowCount_)]);
        }
    }
    return index;
}

// The reverse of AbsoluteIndex: takes the lines before each candidate off remaining until the node
// is reached. It may make the node of a row through Root, but only of the row asked for.
TreeNode* TreeView::NodeAt(int absoluteIndex) const
{
    if (absoluteIndex < 0 || absoluteIndex >= totalCount_) {
        return nullptr;
    }
    int remaining = absoluteIndex;
    // Among the rows: each is one line, but for the made ones with children.
    if (rowCount_ > 0) {
        int row = 0;
        // row is the first row not yet passed. With 3 rows, row 1 having 2 children, index 4
        // becomes 3 at row 1 and 0 after its subtree of 3 lines, which leaves row 2.
        for (const auto& [madeRow, made] : madeRows_) {
            if (remaining < madeRow - row) {
                break;
            }
            remaining -= madeRow - row;
            row = madeRow;
            const int size = SubtreeSize(*made);
            if (remaining < size) {
                return remaining == 0 ? made : NodeAt(*made, remaining - 1);
            }
            remaining -= size;
            ++row;
        }
        if (remaining < rowCount_ - row) {
            return Root(row + remaining);
        }
        remaining -= rowCount_ - row;
    }
    return NodeAt(roots_, remaining);
}

TreeNode* TreeView::NodeAt(const TreeNode& parent, int remaining) const
{
    return parent.children_ ? NodeAt(*parent.children_, remaining) : nullptr;
}

TreeNode* TreeView::NodeAt(const std::vector<TreeNode*>& nodes, int remaining) const
{
    // Skips whole subtrees that end before the target and goes down into the one that holds it. A
    // remainder above 0 but below the subtree's size means the target is a descendant, so there
    // are children to go on with.
    const std::vector<TreeNode*>* level = &nodes;
    for (;;) {
        const std::vector<TreeNode*>* next = nullptr;
        for (TreeNode* node : *level) {
            if (remaining == 0) {
                return node;
            }
            const int size = SubtreeSize(*node);
            if (remaining < size) {
                --remaining; // the node itself
                next = node->children_.get();
                break;
            }
            remaining -= size;
        }
        if (next == nullptr) {
            return nullptr;
        }
        level = next;
    }
}

void TreeView::DeleteChildren(TreeNode& node)
{
    if (node.Count() == 0) {
        return;
    }
    // Asked before the removal, as recycling wipes the parent links that Contains follows. The
    // node itself does not count, since it stays.
    const bool selectionGoes
        = selected_ != nullptr && selected_ != &node && Contains(node, selected_);
    RemoveChildren(*node.children_, &node);
    if (node.expanded_) {
        node.expanded_ = false;
        if (observer_ != nullptr) {
            observer_->ExpandedChanged(node);
        }
    }
    if (selectionGoes) {
        Select(&node);
    }
}

void TreeView::Clear()
{
    const bool hadSelection = selected_ != nullptr;
    // An empty tree has nothing to report as removed, though a selection is still dropped below.
    if (!Empty()) {
        // The rows and the roots after them go in one report; with no node left, the storage
        // starts afresh.
        ++removals_;
        if (observer_ != nullptr) {
            observer_->RowsRemoving(nullptr, 0, RootCount() - 1);
        }
        roots_.clear();
        madeRows_.clear();
        rows_.reset();
        rowCount_ = 0;
        totalCount_ = 0;
        free_.clear();
        pool_.clear();
        captionBlocks_.clear();
        captionBlockUsed_ = captionBlockSize_ = 0;
        if (observer_ != nullptr) {
            observer_->RowsRemoved(nullptr);
        }
    }
    selected_ = nullptr;
    if (hadSelection) {
        if (observer_ != nullptr) {
            observer_->SelectionChanged(nullptr);
        }
        if (OnChange) {
            OnChange();
        }
    }
}

void TreeView::Select(TreeNode* node)
{
    if (node == selected_) {
        return;
    }
    if (node != nullptr) {
        // The control makes a selected node visible: closed ancestors open, outermost first.
        std::vector<TreeNode*> closed;
        for (TreeNode* p = node->parent_; p != nullptr; p = p->parent_) {
            if (!p->expanded_) {
                closed.push_back(p);
            }
        }
        const std::uint64_t removalsBefore = removals_;
        const std::uint64_t serial = node->serial_;
        // closed was filled from the innermost ancestor outwards, so it is walked backwards.
        for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
            Expand(**it);
            // An opening may fill the opened node anew and so free the node to select, or
            // the ancestors still to open; then the selection stays where the opening left it.
            if (removals_ != removalsBefore && !Attached(node, serial)) {
                return;
            }
        }
    }
    selected_ = node;
    if (observer_ != nullptr) {
        observer_->SelectionChanged(node);
    }
    if (OnChange) {
        OnChange();
    }
}

void TreeView::SetImageIndex(TreeNode& node, int index)
{
    if (node.imageIndex_ != index) {
        node.imageIndex_ = index;
        if (observer_ != nullptr) {
            observer_->NodeChanged(node);
        }
    }
}

void TreeView::SetSelectedIndex(TreeNode& node, int index)
{
    if (node.selectedIndex_ != index) {
        node.selectedIndex_ = index;
        if (observer_ != nullptr) {
            observer_->NodeChanged(node);
        }
    }
}

// OnExpanding may fill the node just before it opens, but only a node that already has a child
// gets that far. A caller that fills nodes on demand must therefore give them some child
// beforehand.
void TreeView::Expand(TreeNode& node)
{
    // A node without children has nothing to open, and the control reports nothing for it.
    if (node.expanded_ || node.Count() == 0) {
        return;
    }
    // An opening asked for again from inside its own expanding handler is not reported twice.
    if (!node.expanding_ && OnExpanding) {
        node.expanding_ = true;
        const std::uint64_t removalsBefore = removals_;
        const std::uint64_t serial = node.serial_;
        OnExpanding(node);
        // The handler may refill an ancestor and so remove this very node.
        if (removals_ != removalsBefore && !Attached(&node, serial)) {
            return;
        }
        node.expanding_ = false;
    }
    // Both are asked again, since the handler may have removed the children or opened the node
    // itself.
    if (!node.expanded_ && node.Count() > 0) {
        node.expanded_ = true;
        if (observer_ != nullptr) {
            observer_->ExpandedChanged(node);
        }
    }
}

void TreeView::Collapse(TreeNode& node)
{
    if (node.expanded_) {
        node.expanded_ = false;
        if (observer_ != nullptr) {
            observer_->ExpandedChanged(node);
        }
    }
}

// Closes the descendants before the node, so the observer hears of the innermost ones first. The
// selection stays where it is, even on a node that is now hidden.
void TreeView::CollapseSubtree(TreeNode& node)
{
    for (int i = 0; i < node.Count(); ++i) {
        CollapseSubtree(*node.Item(i));
    }
    Collapse(node);
}

void TreeView::FullCollapse()
{
    // Rows without a node are closed already and need no visit. An observer must not add or remove
    // roots in answer to these reports, as the lists are being walked.
    for (const auto& [row, made] : madeRows_) {
        CollapseSubtree(*made);
    }
    for (TreeNode* root : roots_) {
        CollapseSubtree(*root);
    }
}

// Calls may be nested: only the outermost pair reports, and an EndUpdate without a BeginUpdate is
// ignored. Other reports are still sent in between.
void TreeView::BeginUpdate()
{
    if (updateDepth_++ == 0 && observer_ != nullptr) {
        observer_->UpdatingChanged(true);
    }
}

void TreeView::EndUpdate()
{
    if (updateDepth_ > 0 && --updateDepth_ == 0 && observer_ != nullptr) {
        observer_->UpdatingChanged(false);
    }
}

void TreeView::UserDoubleClick(TreeNode* node)
{
    // Saved before Select, whose handlers may remove the node. It is then not toggled, but
    // OnDblClick runs all the same, as it does for a null node.
    const std::uint64_t removalsBefore = removals_;
    const std::uint64_t serial = node != nullptr ? node->serial_ : 0;
    Select(node);
    if (node != nullptr && (removals_ == removalsBefore || Attached(node, serial))) {
        UserToggle(*node);
    }
    if (OnDblClick) {
        OnDblClick();
    }
}

void TreeView::UserToggle(TreeNode& node)
{
    if (node.expanded_) {
        Collapse(node);
    } else {
        Expand(node);
    }
}

namespace {
// Lists nodes from top to bottom as they appear, parent before children, and leaves out what is
// below a closed node.
void AddShown(TreeNode& node, std::vector<TreeNode*>& shown)
{
    shown.push_back(&node);
    if (node.Expanded()) {
        for (int i = 0; i < node.Count(); ++i) {
            AddShown(*node.Item(i), shown);
        }
    }
}
} // namespace

std::vector<TreeNode*> TreeView::ShownNodes() const
{
    std::vector<TreeNode*> shown;
    shown.reserve(static_cast<std::size_t>(RootCount()));
    for (int i = 0; i < RootCount(); ++i) {
        // Root makes a node for each row that has none, so this costs a node per row;
        // ShownBelowRows avoids that.
        AddShown(*Root(i), shown);
    }
    return shown;
}

std::vector<TreeNode*> TreeView::ShownBelowRows() const
{
    std::vector<TreeNode*> shown;
    for (TreeNode* root : roots_) {
        AddShown(*root, shown);
    }
    return shown;
}

// Opening and closing keys act on the selected node; the others move the selection or search by
// caption. Returns true when the key was answered here, which includes a key that had nothing to
// do, such as Left on a closed root.
bool TreeView::UserKey(const KeyPress& key, int pageRows)
{
    if (OnKeyDown) {
        OnKeyDown();
    }
    // Read after OnKeyDown, so a selection changed by that handler is the one the key acts on.
    if (TreeNode* node = selected_; node != nullptr) {
        switch (key.key) {
        case Key::Right:
        case Key::Plus:
            Expand(*node);
            return true;
        case Key::Left:
        case Key::Minus:
            if (node->expanded_) {
                Collapse(*node);
            } else if (node->parent_ != nullptr) {
                Select(node->parent_);
            }
            return true;
        default:
            break;
        }
    }
    // The lines shown: the rows first, one line each and read without making their nodes,
    // then what the roots added one by one show. An open row (it has children only when a
    // caller gave it some) makes the tree count every line through the nodes.
    const bool openRow = std::any_of(madeRows_.begin(), madeRows_.end(),
        [](const auto& made) { return made.second->Expanded(); });
    const int rows = openRow ? 0 : rowCount_;
    const std::vector<TreeNode*> below = openRow ? ShownNodes() : ShownBelowRows();
    const int count = rows + static_cast<int>(below.size());
    const auto nodeAt = [&](int line) {
        return line < rows ? Root(line) : below[static_cast<std::size_t>(line - rows)];
    };
    const auto textAt = [&](int line) {
        return line < rows ? RootText(line) : below[static_cast<std::size_t>(line - rows)]->Text();
    };
    int at = -1;
    // A root among the rows has its row number as its line. Any other selection is looked up in
    // below, and at stays -1 if it is not shown.
    if (selected_ != nullptr && selected_->parent_ == nullptr && selected_->Row() < rows) {
        at = selected_->Row();
    } else if (const auto found = std::find(below.begin(), below.end(), selected_);
               found != below.end()) {
        at = rows + static_cast<int>(found - below.begin());
    }
    const int page = std::max(pageRows, 1);
    int target = -1;
    switch (key.key) {
    case Key::Up:
        target = at - 1;
        break;
    case Key::Down:
        target = at + 1;
        break;
    // Left and Right get here only with nothing selected, and then go to the first line.
    case Key::Left:
    case Key::Right:
    case Key::Home:
        target = 0;
        break;
    case Key::End:
        target = count - 1;
        break;
    case Key::PageUp:
        target = at - page;
        break;
    case Key::PageDown:
        target = at + page;
        break;
    case Key::Enter:
    case Key::Escape:
        return false;
    default: {
        if (key.text.empty() || key.Modified()) {
            return false;
        }
        const TypeAhead::Search search = typeAhead_.Type(key.text, key.timeMs, at >= 0);
        // The same letter over and over steps through the nodes beginning with it.
        const std::string wanted = search.sameLetter ? key.text : search.typed;
        const int start = std::max(at, 0) + (search.skipCurrent ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            const int line = (start + i) % count;
            if (StartsWithIgnoringCase(textAt(line), wanted)) {
                Select(nodeAt(line));
                break;
            }
        }
        return true;
    }
    }
    // With no node selected every move goes to the first; no move goes past either end.
    if (count > 0) {
        Select(nodeAt(at < 0 ? 0 : std::clamp(target, 0, count - 1)));
    }
    return true;
}

namespace {
// Writes one line per node and goes into closed nodes too. An open node at level 1 with image 3
// comes out as two spaces, its caption, then "(3) [open]".
void Describe(const TreeNode& node, int level, std::string& out)
{
    out.append(static_cast<std::size_t>(level) * 2, ' ');
    out += node.Text();
    out += " (" + std::to_string(node.ImageIndex()) + ")";
    if (node.Expanded()) {
        out += " [open]";
    }
    out += '\n';
    for (int i = 0; i < node.Count(); ++i) {
        Describe(*node.Item(i), level + 1, out);
    }
}
} // namespace

std::string DescribeTree(const TreeView& tree)
{
    std::string out;
    for (int i = 0; i < tree.RootCount(); ++i) {
        // Uses MadeRoot and not Root, so describing a tree makes no nodes in it.
        if (const TreeNode* root = tree.MadeRoot(i)) {
            Describe(*root, 0, out);
        } else {
            // A row no one has asked for: closed, no children.
            out += tree.RootText(i);
            out += " (" + std::to_string(tree.RootImageIndex(i)) + ")\n";
        }
    }
    return out;
}

} // namespace ui
