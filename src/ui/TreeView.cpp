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

TreeNode* TreeView::AddChild(TreeNode* parent, std::string text)
{
    auto& siblings = parent != nullptr ? parent->children_ : roots_;
    siblings.push_back(std::make_unique<TreeNode>(parent, std::move(text), nextSerial_++));
    TreeNode* node = siblings.back().get();
    ++totalCount_;
    if (observer_ != nullptr) {
        observer_->NodeAdded(*node);
    }
    return node;
}

bool TreeView::Contains(const TreeNode& ancestor, const TreeNode* node) const
{
    for (const TreeNode* p = node; p != nullptr; p = p->parent_) {
        if (p == &ancestor) {
            return true;
        }
    }
    return false;
}

int TreeView::SubtreeSize(const TreeNode& node)
{
    int size = 1;
    for (const auto& child : node.children_) {
        size += SubtreeSize(*child);
    }
    return size;
}

bool TreeView::Attached(const TreeNode* node, std::uint64_t serial) const
{
    // Compares addresses only, then the serial of a live node: the node asked about may be
    // gone, and a new node may live at its address.
    std::vector<const TreeNode*> pending;
    for (const auto& root : roots_) {
        pending.push_back(root.get());
    }
    while (!pending.empty()) {
        const TreeNode* n = pending.back();
        pending.pop_back();
        if (n == node) {
            return n->serial_ == serial;
        }
        for (const auto& child : n->children_) {
            pending.push_back(child.get());
        }
    }
    return false;
}

void TreeView::RemoveSubtree(TreeNode& node)
{
    ++removals_;
    totalCount_ -= SubtreeSize(node);
    if (observer_ != nullptr) {
        observer_->NodeRemoving(node);
    }
}

int TreeView::IndexAmongSiblings(const TreeNode* node) const
{
    if (node == nullptr) {
        return -1;
    }
    const auto& siblings = node->parent_ != nullptr ? node->parent_->children_ : roots_;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == node) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TreeView::AbsoluteIndex(const TreeNode* node) const
{
    if (node == nullptr) {
        return -1;
    }
    // Everything before the node: its ancestors, and the whole subtrees of the siblings before
    // it and before each ancestor.
    int index = 0;
    for (const TreeNode* n = node; n != nullptr; n = n->parent_) {
        const auto& siblings = n->parent_ != nullptr ? n->parent_->children_ : roots_;
        for (const auto& sibling : siblings) {
            if (sibling.get() == n) {
                break;
            }
            index += SubtreeSize(*sibling);
        }
        if (n->parent_ != nullptr) {
            ++index;
        }
    }
    return index;
}

TreeNode* TreeView::NodeAt(int absoluteIndex) const
{
    if (absoluteIndex < 0 || absoluteIndex >= totalCount_) {
        return nullptr;
    }
    const std::vector<std::unique_ptr<TreeNode>>* level = &roots_;
    int remaining = absoluteIndex;
    for (;;) {
        const std::vector<std::unique_ptr<TreeNode>>* next = nullptr;
        for (const auto& node : *level) {
            if (remaining == 0) {
                return node.get();
            }
            const int size = SubtreeSize(*node);
            if (remaining < size) {
                --remaining; // the node itself
                next = &node->children_;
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
    if (node.children_.empty()) {
        return;
    }
    const bool selectionGoes
        = selected_ != nullptr && selected_ != &node && Contains(node, selected_);
    for (auto& child : node.children_) {
        RemoveSubtree(*child);
    }
    node.children_.clear();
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
    for (auto& root : roots_) {
        RemoveSubtree(*root);
    }
    roots_.clear();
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

void TreeView::Expand(TreeNode& node)
{
    // A node without children has nothing to open, and the control reports nothing for it.
    if (node.expanded_ || node.children_.empty()) {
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
    if (!node.expanded_ && !node.children_.empty()) {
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

void TreeView::CollapseSubtree(TreeNode& node)
{
    for (auto& child : node.children_) {
        CollapseSubtree(*child);
    }
    Collapse(node);
}

void TreeView::FullCollapse()
{
    for (auto& root : roots_) {
        CollapseSubtree(*root);
    }
}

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
    for (const auto& root : roots_) {
        AddShown(*root, shown);
    }
    return shown;
}

bool TreeView::UserKey(const KeyPress& key, int pageRows)
{
    if (OnKeyDown) {
        OnKeyDown();
    }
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
    const std::vector<TreeNode*> shown = ShownNodes();
    const int count = static_cast<int>(shown.size());
    const auto found = std::find(shown.begin(), shown.end(), selected_);
    const int at = found != shown.end() ? static_cast<int>(found - shown.begin()) : -1;
    const int page = std::max(pageRows, 1);
    int target = -1;
    switch (key.key) {
    case Key::Up:
        target = at - 1;
        break;
    case Key::Down:
        target = at + 1;
        break;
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
            TreeNode* node = shown[static_cast<std::size_t>((start + i) % count)];
            if (StartsWithIgnoringCase(node->Text(), wanted)) {
                Select(node);
                break;
            }
        }
        return true;
    }
    }
    // With no node selected every move goes to the first; no move goes past either end.
    if (count > 0) {
        Select(shown[static_cast<std::size_t>(at < 0 ? 0 : std::clamp(target, 0, count - 1))]);
    }
    return true;
}

namespace {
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
        Describe(*tree.Root(i), 0, out);
    }
    return out;
}

} // namespace ui
