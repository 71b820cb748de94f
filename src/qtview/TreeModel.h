#pragma once

#include "ui/TreeView.h"

#include <QAbstractItemModel>

namespace qtview {

class Pictures;

// The Qt item model of a ui::TreeView: a root's index is its row, another's points at its node,
// and every answer is read from the tree when asked, so a hundred thousand entries cost the
// view no item of its own and the tree no node for a row that is only shown.
// Changes arrive through the tree's observer (TreeWidget forwards them); the changes of a
// batch update become one reset at its end.
class TreeModel : public QAbstractItemModel {
public:
    TreeModel(ui::TreeView& tree, const Pictures& pictures, QObject* parent);

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    bool hasChildren(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    QModelIndex IndexOf(const ui::TreeNode* node) const;
    // The node of a row, made for it if it was one of the tree's rows without a node.
    ui::TreeNode* NodeOf(const QModelIndex& index) const;

    // The node whose selected icon shows; the others show their icon.
    void SetShownSelected(ui::TreeNode* node);
    ui::TreeNode* ShownSelected() const { return shownSelected_; }

    // From the tree's observer.
    void RowsInserting(ui::TreeNode* parent, int first, int last);
    void RowsInserted();
    void RowsRemoving(ui::TreeNode* parent, int first, int last);
    void RowsRemoved();
    void NodeChanged(ui::TreeNode& node);
    // A batch begins: its structural changes are held until EndBatch. True when EndBatch
    // reset the model, so the view has to be told the open nodes and the selection again.
    void BeginBatch();
    bool EndBatch();
    bool Resetting() const { return resetting_; }

private:
    // The node of a row if it has one; a root's index carries no node, only its row.
    const ui::TreeNode* MadeNodeOf(const QModelIndex& index) const;
    void StartReset();

    ui::TreeView& tree_;
    const Pictures& pictures_;
    ui::TreeNode* shownSelected_ = nullptr;
    bool batching_ = false;
    bool resetting_ = false;
};

} // namespace qtview
