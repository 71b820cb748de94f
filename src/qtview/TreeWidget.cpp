#include "qtview/TreeWidget.h"

#include "qtview/KeyPress.h"
#include "qtview/Pictures.h"
#include "qtview/QtTextMetrics.h"
#include "qtview/SkinPalette.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <functional>

namespace qtview {

TreeWidget::TreeWidget(ui::TreeView& tree, const Pictures& pictures, QWidget* parent)
    : QTreeWidget(parent)
    , tree_(tree)
    , pictures_(pictures)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false); // only the model opens and closes nodes
    setExpandsOnDoubleClick(false);
    setIndentation(14);
    setFont(LabelFont());
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(palette::TextWidgetStyle("QTreeView")
        + QStringLiteral("QTreeView::branch { image: none; border-image: none; }"
                         "QTreeView::item:selected { background: %1; color: %2; }")
              .arg(palette::Css(palette::kTreeSelection), palette::Css(palette::kText)));
    tree_.SetObserver(this);
    // The model may already hold nodes: the window is built after the form's creation.
    std::function<void(ui::TreeNode&)> mirror = [&](ui::TreeNode& node) {
        NodeAdded(node);
        for (int i = 0; i < node.Count(); ++i) {
            mirror(*node.Item(i));
        }
        ExpandedChanged(node);
    };
    for (int i = 0; i < tree_.RootCount(); ++i) {
        mirror(*tree_.Root(i));
    }
    SelectionChanged(tree_.Selected());

    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!syncing_) {
            tree_.Select(NodeOf(current));
        }
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item) { tree_.UserDoubleClick(NodeOf(item)); });
}

TreeWidget::~TreeWidget()
{
    tree_.SetObserver(nullptr);
}

void TreeWidget::keyPressEvent(QKeyEvent* event)
{
    // The model's rules decide; what they leave (Enter, Escape, copying) is the toolkit's, and
    // the toolkit moves nothing for those.
    if (!tree_.UserKey(ToKeyPress(*event), PageRows())) {
        QTreeWidget::keyPressEvent(event);
    }
    ShowModelSelection();
}

int TreeWidget::PageRows() const
{
    const int row = sizeHintForRow(0);
    return row > 0 ? viewport()->height() / row : 1;
}

// The toolkit reports a move of the current item in the middle of handling the event and
// highlights the item it chose after the report. The model's handlers may have chosen another
// node meanwhile, or rebuilt the tree, so once the toolkit is done the model's choice is shown.
void TreeWidget::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    ShowModelSelection();
}

void TreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    ShowModelSelection();
}

void TreeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    ShowModelSelection();
}

void TreeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    ShowModelSelection();
}

void TreeWidget::ShowModelSelection()
{
    QTreeWidgetItem* item = tree_.Selected() ? items_.value(tree_.Selected()) : nullptr;
    const QList<QTreeWidgetItem*> highlighted = selectedItems();
    const bool shown = item != nullptr
        ? currentItem() == item && highlighted.size() == 1 && highlighted.front() == item
        : currentItem() == nullptr && highlighted.isEmpty();
    if (shown) {
        return;
    }
    const QScopedValueRollback syncing(syncing_, true);
    setCurrentItem(item);
    if (item != nullptr) {
        selectionModel()->select(indexFromItem(item), QItemSelectionModel::ClearAndSelect);
    } else {
        clearSelection();
    }
}

ui::TreeNode* TreeWidget::NodeOf(QTreeWidgetItem* item) const
{
    return item ? nodes_.value(item) : nullptr;
}

void TreeWidget::NodeAdded(ui::TreeNode& node)
{
    auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(node.Text())));
    if (QTreeWidgetItem* parentItem = node.Parent() ? items_.value(node.Parent()) : nullptr) {
        parentItem->addChild(item);
    } else {
        addTopLevelItem(item);
    }
    items_.insert(&node, item);
    nodes_.insert(item, &node);
    RefreshIcon(node);
}

void TreeWidget::Forget(ui::TreeNode& node)
{
    for (int i = 0; i < node.Count(); ++i) {
        Forget(*node.Item(i));
    }
    if (shownSelected_ == &node) {
        shownSelected_ = nullptr;
    }
    nodes_.remove(items_.take(&node));
}

void TreeWidget::NodeRemoving(ui::TreeNode& node)
{
    QTreeWidgetItem* item = items_.value(&node);
    Forget(node);
    const QScopedValueRollback syncing(syncing_, true);
    delete item;
}

void TreeWidget::RefreshIcon(ui::TreeNode& node)
{
    if (QTreeWidgetItem* item = items_.value(&node)) {
        const int index = &node == shownSelected_ ? node.SelectedIndex() : node.ImageIndex();
        item->setIcon(0, pictures_.TreeIcon(index));
    }
}

void TreeWidget::NodeChanged(ui::TreeNode& node)
{
    RefreshIcon(node);
}

void TreeWidget::ExpandedChanged(ui::TreeNode& node)
{
    if (QTreeWidgetItem* item = items_.value(&node)) {
        const QScopedValueRollback syncing(syncing_, true);
        item->setExpanded(node.Expanded());
    }
}

void TreeWidget::SelectionChanged(ui::TreeNode* selected)
{
    ui::TreeNode* previous = shownSelected_;
    shownSelected_ = selected;
    if (previous != nullptr) {
        RefreshIcon(*previous);
    }
    ShowModelSelection();
    if (selected != nullptr) {
        RefreshIcon(*selected);
    }
}

void TreeWidget::UpdatingChanged(bool updating)
{
    setUpdatesEnabled(!updating);
}

} // namespace qtview
