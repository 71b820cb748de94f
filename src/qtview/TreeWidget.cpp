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
    : QTreeView(parent)
    , tree_(tree)
    , model_(tree, pictures, this)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false); // only the model opens and closes nodes
    setExpandsOnDoubleClick(false);
    // One line each: the view need not measure every row of a long playlist.
    setUniformRowHeights(true);
    setIndentation(14);
    setFont(LabelFont());
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(palette::TextWidgetStyle("QTreeView")
        + QStringLiteral("QTreeView::branch { image: none; border-image: none; }"
                         "QTreeView::item:selected { background: %1; color: %2; }")
              .arg(palette::Css(palette::kTreeSelection), palette::Css(palette::kText)));
    setModel(&model_);
    tree_.SetObserver(this);
    // The model may already hold nodes: the window is built after the form's creation.
    model_.SetShownSelected(tree_.Selected());
    ShowModelExpansion();
    ShowModelSelection();

    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) {
            if (!syncing_) {
                tree_.Select(model_.NodeOf(current));
            }
        });
    connect(this, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex& index) { tree_.UserDoubleClick(model_.NodeOf(index)); });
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
        QTreeView::keyPressEvent(event);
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
    QTreeView::mousePressEvent(event);
    ShowModelSelection();
}

void TreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    ShowModelSelection();
}

void TreeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    ShowModelSelection();
}

void TreeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    ShowModelSelection();
}

void TreeWidget::ShowModelSelection()
{
    if (model_.Resetting()) {
        return; // shown when the batch ends
    }
    const QModelIndex index = model_.IndexOf(tree_.Selected());
    const QModelIndexList highlighted = selectionModel()->selectedIndexes();
    const bool shown = index.isValid()
        ? currentIndex() == index && highlighted.size() == 1 && highlighted.front() == index
        : !currentIndex().isValid() && highlighted.isEmpty();
    if (shown) {
        return;
    }
    // Through the view, which then counts its current row as chosen and does not pick the
    // first row by itself when it gets the focus.
    const QScopedValueRollback syncing(syncing_, true);
    setCurrentIndex(index);
    if (index.isValid()) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    } else {
        clearSelection();
    }
}

void TreeWidget::ShowModelExpansion()
{
    const QScopedValueRollback syncing(syncing_, true);
    std::vector<const ui::TreeNode*> pending;
    // A root without a node has no children to show.
    for (int i = 0; i < tree_.RootCount(); ++i) {
        if (const ui::TreeNode* root = tree_.MadeRoot(i)) {
            pending.push_back(root);
        }
    }
    while (!pending.empty()) {
        const ui::TreeNode* node = pending.back();
        pending.pop_back();
        if (node->Count() == 0) {
            continue;
        }
        const QModelIndex index = model_.IndexOf(node);
        if (isExpanded(index) != node->Expanded()) {
            setExpanded(index, node->Expanded());
        }
        for (int i = 0; i < node->Count(); ++i) {
            pending.push_back(node->Item(i));
        }
    }
}

void TreeWidget::RowsInserting(ui::TreeNode* parent, int first, int last)
{
    model_.RowsInserting(parent, first, last);
}

void TreeWidget::RowsInserted(ui::TreeNode* /*parent*/)
{
    const QScopedValueRollback syncing(syncing_, true);
    model_.RowsInserted();
}

void TreeWidget::RowsRemoving(ui::TreeNode* parent, int first, int last)
{
    const QScopedValueRollback syncing(syncing_, true);
    model_.RowsRemoving(parent, first, last);
}

void TreeWidget::RowsRemoved(ui::TreeNode* /*parent*/)
{
    const QScopedValueRollback syncing(syncing_, true);
    model_.RowsRemoved();
}

void TreeWidget::NodeChanged(ui::TreeNode& node)
{
    model_.NodeChanged(node);
}

void TreeWidget::ExpandedChanged(ui::TreeNode& node)
{
    if (model_.Resetting()) {
        return; // shown when the batch ends
    }
    const QScopedValueRollback syncing(syncing_, true);
    setExpanded(model_.IndexOf(&node), node.Expanded());
}

void TreeWidget::SelectionChanged(ui::TreeNode* selected)
{
    model_.SetShownSelected(selected);
    ShowModelSelection();
}

void TreeWidget::UpdatingChanged(bool updating)
{
    if (updating) {
        model_.BeginBatch();
    } else if (model_.EndBatch()) {
        ShowModelExpansion();
        ShowModelSelection();
    }
    setUpdatesEnabled(!updating);
}

} // namespace qtview
