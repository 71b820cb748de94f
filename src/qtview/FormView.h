#pragma once

#include "ui/Controls.h"
#include "ui/TreeView.h"

#include <QHash>
#include <QSet>
#include <QTreeWidget>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QTimer;

namespace ui {
class ComboBox;
class ListBox;
class MenuItem;
class PopupMenu;
} // namespace ui

namespace qtview {

class KeyboardButtons;
class MouseForwarder;
class Pictures;

// The tree widget of a ui::TreeView: mirrors the model through TreeObserver and hands what the
// user does back to the model, which decides.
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

    ui::TreeView& tree_;
    const Pictures& pictures_;
    QHash<const ui::TreeNode*, QTreeWidgetItem*> items_;
    QHash<const QTreeWidgetItem*, ui::TreeNode*> nodes_;
    ui::TreeNode* shownSelected_ = nullptr;
    bool syncing_ = false; // set while the widget follows the model: its reports are echoes
};

// The window of a ui::Form: builds one widget per control and keeps each in step with it.
class FormView {
public:
    // hosted: widgets made elsewhere (the browsers) that take the place of the controls so named.
    FormView(ui::Form& form, const Pictures& pictures, std::map<std::string, QWidget*> hosted = {});
    ~FormView();
    FormView(const FormView&) = delete;
    FormView& operator=(const FormView&) = delete;

    QWidget* Window() const { return window_.get(); }

    // The form's area below its menu bar, where its controls are.
    QWidget* Client() const { return client_; }

private:
    void Build(ui::Control& control, QWidget* parent);
    QWidget* BuildListBox(ui::ListBox& list, QWidget* parent);
    QWidget* BuildComboBox(ui::ComboBox& box, QWidget* parent);
    void BuildMenuBar();
    void FillMenu(QMenu* menu, const std::vector<ui::MenuItem*>& items, bool checkable);
    void AttachPopup(QWidget* widget, ui::PopupMenu& popup);
    void SyncForm();
    int MenuBarHeight() const;

    ui::Form& form_;
    const Pictures& pictures_;
    std::map<std::string, QWidget*> hosted_;
    std::unique_ptr<QWidget> window_;
    QWidget* client_ = nullptr; // the window itself, or the area below its menu bar
    QMenuBar* menuBar_ = nullptr;
    std::vector<QTimer*> timers_;
    MouseForwarder* mouse_ = nullptr; // owned by the window
    KeyboardButtons* keys_ = nullptr; // owned by the window
    QSet<const ui::Control*> captionLabels_;
    bool placed_ = false;
    // The view's subscriptions to the form's signals: the slots point at the widgets above.
    std::vector<ui::Connection> connections_;
};

} // namespace qtview
