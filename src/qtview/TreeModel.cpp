/*
 * Answers a view's questions about a tree of nodes by reading the tree on demand, and turns the
 * tree's change reports into Qt model signals. An index with a null internal pointer is a root
 * known by its row alone; any other index points at its node. Outside a batch, changes pass
 * straight through as begin/end row signals. Inside one, the first structural change opens a model
 * reset that EndBatch closes, and until then the model answers as if empty.
 */
#include "qtview/TreeModel.h"

#include "qtview/Pictures.h"

#include <QIcon>

namespace qtview {

TreeModel::TreeModel(ui::TreeView& tree, const Pictures& pictures, QObject* parent)
    : QAbstractItemModel(parent)
    , tree_(tree)
    , pictures_(pictures)
{
}

const ui::TreeNode* TreeModel::MadeNodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || resetting_) {
        return nullptr;
    }
    if (index.internalPointer() != nullptr) {
        return static_cast<const ui::TreeNode*>(index.internalPointer());
    }
    return index.row() < tree_.RootCount() ? tree_.MadeRoot(index.row()) : nullptr;
}

ui::TreeNode* TreeModel::NodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || resetting_) {
        return nullptr;
    }
    if (index.internalPointer() != nullptr) {
        return static_cast<ui::TreeNode*>(index.internalPointer());
    }
    // Unlike MadeNodeOf, this may create the root's node, so painting and counting go through the
    // other one.
    return index.row() < tree_.RootCount() ? tree_.Root(index.row()) : nullptr;
}

QModelIndex TreeModel::IndexOf(const ui::TreeNode* node) const
{
    // The invalid index also stands for the parent of the roots, so a null parent announces root
    // rows.
    if (node == nullptr || resetting_) {
        return {};
    }
    return createIndex(
        node->Row(), 0, node->Parent() != nullptr ? const_cast<ui::TreeNode*>(node) : nullptr);
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || row >= rowCount(parent)) {
        return {};
    }
    if (!parent.isValid()) {
        return createIndex(row, 0, nullptr);
    }
    // The range check above has already found rows under this parent, so its node exists.
    return createIndex(row, 0, MadeNodeOf(parent)->Item(row));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    // While a reset is open the view's old indexes may name nodes that are gone.
    if (resetting_ || !child.isValid() || child.internalPointer() == nullptr) {
        return {};
    }
    return IndexOf(static_cast<const ui::TreeNode*>(child.internalPointer())->Parent());
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (resetting_ || parent.column() > 0) {
        return 0;
    }
    if (!parent.isValid()) {
        return tree_.RootCount();
    }
    const ui::TreeNode* node = MadeNodeOf(parent);
    return node != nullptr ? node->Count() : 0;
}

int TreeModel::columnCount(const QModelIndex& /*parent*/) const
{
    return 1;
}

bool TreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || resetting_) {
        return {};
    }
    const bool root = index.internalPointer() == nullptr;
    if (root && index.row() >= tree_.RootCount()) {
        return {};
    }
    // A root's row is read without making a node of it.
    const ui::TreeNode* node = MadeNodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // Decoded only now, for the rows on screen.
        const std::string_view text = root ? tree_.RootText(index.row()) : node->Text();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::DecorationRole:
        // A root without a node gives null here, which must not match an empty shownSelected_.
        if (node != nullptr && node == shownSelected_) {
            return pictures_.TreeIcon(node->SelectedIndex());
        }
        return pictures_.TreeIcon(root ? tree_.RootImageIndex(index.row()) : node->ImageIndex());
    default:
        return {};
    }
}

void TreeModel::SetShownSelected(ui::TreeNode* node)
{
    ui::TreeNode* previous = shownSelected_;
    // Set before the signals, since a view may read the icons again while handling them.
    shownSelected_ = node;
    if (previous != nullptr && previous != node) {
        NodeChanged(*previous);
    }
    if (node != nullptr) {
        NodeChanged(*node);
    }
}

void TreeModel::StartReset()
{
    if (!resetting_) {
        // Announced while the flag is still clear, so that listeners can still read the model.
        beginResetModel();
        resetting_ = true;
    }
}

void TreeModel::BeginBatch()
{
    batching_ = true;
}

bool TreeModel::EndBatch()
{
    batching_ = false;
    if (!resetting_) {
        return false;
    }
    // Cleared first: views query the model from within endResetModel and must find the new rows.
    resetting_ = false;
    endResetModel();
    return true;
}

void TreeModel::RowsInserting(ui::TreeNode* parent, int first, int last)
{
    if (batching_) {
        StartReset();
    } else {
        beginInsertRows(IndexOf(parent), first, last);
    }
}

void TreeModel::RowsInserted()
{
    if (!resetting_) {
        endInsertRows();
    }
}

void TreeModel::RowsRemoving(ui::TreeNode* parent, int first, int last)
{
    // The node showing its selected icon may be among those going.
    for (const ui::TreeNode* n = shownSelected_; n != nullptr; n = n->Parent()) {
        // Climbs from the node to its ancestors: if a child of root 3 is shown and roots 2 to 4
        // go, the second step matches and the pointer is dropped before it can dangle.
        if (n->Parent() == parent && n->Row() >= first && n->Row() <= last) {
            shownSelected_ = nullptr;
            break;
        }
    }
    if (batching_) {
        StartReset();
    } else {
        beginRemoveRows(IndexOf(parent), first, last);
    }
}

void TreeModel::RowsRemoved()
{
    // During a reset no beginRemoveRows was sent, so there is nothing to end.
    if (!resetting_) {
        endRemoveRows();
    }
}

void TreeModel::NodeChanged(ui::TreeNode& node)
{
    if (!resetting_) {
        const QModelIndex index = IndexOf(&node);
        emit dataChanged(index, index, { Qt::DecorationRole });
    }
}

} // namespace qtview
