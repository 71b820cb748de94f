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

ui::TreeNode* TreeModel::NodeOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<ui::TreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TreeModel::IndexOf(const ui::TreeNode* node) const
{
    if (node == nullptr || resetting_) {
        return {};
    }
    return createIndex(node->Row(), 0, const_cast<ui::TreeNode*>(node));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || row >= rowCount(parent)) {
        return {};
    }
    const ui::TreeNode* node = NodeOf(parent);
    return createIndex(row, 0, node != nullptr ? node->Item(row) : tree_.Root(row));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    // While a reset is open the view's old indexes may name nodes that are gone.
    const ui::TreeNode* node = resetting_ ? nullptr : NodeOf(child);
    return node != nullptr ? IndexOf(node->Parent()) : QModelIndex();
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    if (resetting_ || parent.column() > 0) {
        return 0;
    }
    const ui::TreeNode* node = NodeOf(parent);
    return node != nullptr ? node->Count() : tree_.RootCount();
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
    const ui::TreeNode* node = NodeOf(index);
    if (node == nullptr || resetting_) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // Decoded only now, for the rows on screen.
        const std::string_view text = node->Text();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::DecorationRole:
        return pictures_.TreeIcon(
            node == shownSelected_ ? node->SelectedIndex() : node->ImageIndex());
    default:
        return {};
    }
}

void TreeModel::SetShownSelected(ui::TreeNode* node)
{
    ui::TreeNode* previous = shownSelected_;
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
