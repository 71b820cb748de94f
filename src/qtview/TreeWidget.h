#pragma once

#include "qtview/TreeModel.h"
#include "ui/TreeView.h"

#include <QTreeView>

namespace qtview {

class Pictures;

// The tree view of a ui::TreeView, through TreeModel: follows the model's changes through
// TreeObserver and hands what the user does back to the model, which decides; the keys too,
// whose rules are the model's.
class TreeWidget : public QTreeView, private ui::TreeObserver {
public:
    TreeWidget(ui::TreeView& tree, const Pictures& pictures, QWidget* parent);
    ~TreeWidget() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void RowsInserting(ui::TreeNode* parent, int first, int last) override;
    void RowsInserted(ui::TreeNode* parent) override;
    void RowsRemoving(ui::TreeNode* parent, int first, int last) override;
    void RowsRemoved(ui::TreeNode* parent) override;
    void NodeChanged(ui::TreeNode& node) override;
    void ExpandedChanged(ui::TreeNode& node) override;
    void SelectionChanged(ui::TreeNode* selected) override;
    void UpdatingChanged(bool updating) override;

    void ShowModelSelection();
    // Opens and closes the view's rows as the model's nodes are.
    void ShowModelExpansion();
    // How many rows the page keys move: as many as the tree shows at once.
    int PageRows() const;

    ui::TreeView& tree_;
    TreeModel model_;
    bool syncing_ = false; // set while the view follows the model: its reports are echoes
};

} // namespace qtview
