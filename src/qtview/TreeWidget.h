#pragma once

#include "ui/TreeView.h"

#include <QHash>
#include <QTreeWidget>

namespace qtview {

class Pictures;

// The tree widget of a ui::TreeView: mirrors the model through TreeObserver and hands what the
// user does back to the model, which decides; the keys too, whose rules are the model's.
class TreeWidget : public QTreeWidget, private ui::TreeObserver {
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
    void NodeAdded(ui::TreeNode& node) override;
    void NodeRemoving(ui::TreeNode& node) override;
    void NodeChanged(ui::TreeNode& node) override;
    void ExpandedChanged(ui::TreeNode& node) override;
    void SelectionChanged(ui::TreeNode* selected) override;
    void UpdatingChanged(bool updating) override;

    void ShowModelSelection();
    void Forget(ui::TreeNode& node);
    void RefreshIcon(ui::TreeNode& node);
    ui::TreeNode* NodeOf(QTreeWidgetItem* item) const;
    // How many rows the page keys move: as many as the tree shows at once.
    int PageRows() const;

    ui::TreeView& tree_;
    const Pictures& pictures_;
    QHash<const ui::TreeNode*, QTreeWidgetItem*> items_;
    QHash<const QTreeWidgetItem*, ui::TreeNode*> nodes_;
    ui::TreeNode* shownSelected_ = nullptr;
    bool syncing_ = false; // set while the widget follows the model: its reports are echoes
};

} // namespace qtview
