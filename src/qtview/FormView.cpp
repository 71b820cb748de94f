#include "qtview/FormView.h"

#include "qtview/Accessible.h"
#include "qtview/Pictures.h"
#include "qtview/QtTextMetrics.h"
#include "qtview/SkinFocus.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Menu.h"
#include "ui/Timer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

namespace qtview {
namespace {

QColor FromStored(ui::Color bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
        static_cast<int>((bgr >> 16) & 0xFF));
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

ui::WindowState StateOf(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized) {
        return ui::WindowState::Minimized;
    }
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        return ui::WindowState::Maximized;
    }
    return ui::WindowState::Normal;
}

Qt::WindowState QtStateOf(ui::WindowState state)
{
    switch (state) {
    case ui::WindowState::Minimized:
        return Qt::WindowMinimized;
    case ui::WindowState::Maximized:
        return Qt::WindowMaximized;
    case ui::WindowState::Normal:
        break;
    }
    return Qt::WindowNoState;
}

ui::MouseButton ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return ui::MouseButton::Right;
    case Qt::MiddleButton:
        return ui::MouseButton::Middle;
    default:
        return ui::MouseButton::Left;
    }
}

void SyncGeometry(QWidget* w, const ui::Control& c)
{
    w->setGeometry(c.Left(), c.Top(), c.Width(), c.Height());
    w->setEnabled(c.Enabled());
    w->setVisible(c.Visible());
}

class PictureWidget : public QWidget {
public:
    PictureWidget(ui::Image& control, const Pictures& pictures, QWidget* parent)
        : QWidget(parent)
        , control_(control)
        , pictures_(pictures)
        , name_(QString::fromStdString(control.Name()))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        {
            QPainter p(this);
            p.drawPixmap(rect(), pictures_.ForControl(name_, control_.PictureIndex()));
        }
        outline_.Paint(this);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        outline_.FocusIn(event);
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    ui::Image& control_;
    const Pictures& pictures_;
    QString name_;
    FocusOutline outline_;
};

// The labels drawn on pictures: the picture stands for both.
void CollectCaptionLabels(const ui::Control& control, QSet<const ui::Control*>& labels)
{
    if (control.Kind() == ui::ControlKind::Image) {
        if (const ui::Label* label = static_cast<const ui::Image&>(control).CaptionLabel()) {
            labels.insert(label);
        }
    }
    for (const ui::Control* child : control.Children()) {
        CollectCaptionLabels(*child, labels);
    }
}

// Reports the toolkit's sizes of a form's client area to the form, which lays itself out.
class ClientArea : public QWidget {
public:
    ClientArea(ui::Form& form, QWidget* parent)
        : QWidget(parent)
        , form_(form)
    {
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        form_.ApplySize(event->size().width(), event->size().height());
    }

private:
    ui::Form& form_;
};

// The top-level window. Without a menu bar it is the client area itself.
class FormWindow : public QWidget {
public:
    explicit FormWindow(ui::Form& form)
        : form_(form)
    {
    }
    bool reportsSize = true;

    // A window measured outside gets the client area its frame leaves, once the window system
    // has framed it (its margins are known only then); later frames keep the user's size and
    // only move the minimum.
    void FitToFrame()
    {
        if (form_.OuterWidth() <= 0 || windowHandle() == nullptr) {
            return;
        }
        const QMargins margins = windowHandle()->frameMargins();
        if (margins.isNull() || margins == fittedMargins_) {
            return;
        }
        const bool first = fittedMargins_.isNull();
        fittedMargins_ = margins;
        const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
        setMinimumSize(QSize(form_.MinOuterWidth(), form_.MinOuterHeight()) - frame);
        if (first) {
            resize(QSize(form_.OuterWidth(), form_.OuterHeight()) - frame);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (reportsSize) {
            form_.ApplySize(event->size().width(), event->size().height());
        }
        FitToFrame();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        FitToFrame();
    }
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        FitToFrame();
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (event->spontaneous()) {
            // The user closes the window: the form decides, and hides it if it agrees.
            event->ignore();
            form_.UserClose();
            return;
        }
        QWidget::closeEvent(event);
        form_.Hide();
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange) {
            form_.ApplyWindowState(StateOf(windowState()));
        }
    }

private:
    ui::Form& form_;
    QMargins fittedMargins_;
};

} // namespace

// Turns the toolkit's mouse events on a form's widgets into the controls' handlers, and moves
// the window by hand when the form asks for a move the window system will not do.
class MouseForwarder : public QObject {
public:
    explicit MouseForwarder(QWidget* window)
        : QObject(window)
        , window_(window)
    {
    }

    void Watch(QWidget* widget, ui::Control& control)
    {
        controls_.insert(widget, &control);
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

    // Runs inside the press handler. The window manager's move grabs the pointer: started at
    // the press it would take the second click of a quick double-click (a touchpad tap), and
    // the header would never maximise. So a left press only arms it, and the first motion past
    // the drag distance starts it. A window manager moves with the left button only; bare X has
    // none to ask, and the right button moves by hand at once.
    void Move(ui::MouseButton button)
    {
        grabOffset_ = pressGlobal_ - window_->pos();
        if (button == ui::MouseButton::Left && window_->windowHandle() != nullptr) {
            moveArmed_ = true;
            return;
        }
        movingByHand_ = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        ui::Control* control = controls_.value(watched);
        if (control == nullptr) {
            return false;
        }
        // The tree handles its own mouse; it is only watched for moves over the stream list.
        const bool own = control->Kind() != ui::ControlKind::TreeView;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            pressGlobal_ = me->globalPosition().toPoint();
            if (own && control->OnMouseDown) {
                control->OnMouseDown(InWindow(watched, me));
            }
            return own;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (moveArmed_) {
                StartArmedMove(me);
                return true;
            }
            if (movingByHand_) {
                window_->move(me->globalPosition().toPoint() - grabOffset_);
                return true;
            }
            if (own && control->OnMouseMoveAt) {
                ui::MouseEvent at = InWindow(watched, me);
                at.leftHeld = (me->buttons() & Qt::LeftButton) != 0;
                control->OnMouseMoveAt(at);
            }
            for (ui::Control* c = control; c != nullptr; c = c->Parent()) {
                if (c->OnMouseMove) {
                    c->OnMouseMove();
                    break;
                }
            }
            return own;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            moveArmed_ = false; // a click, not a drag
            if (movingByHand_) {
                if (me->buttons() == Qt::NoButton) {
                    movingByHand_ = false;
                }
                return true;
            }
            if (!own) {
                return false;
            }
            if (control->OnMouseUp) {
                control->OnMouseUp(InWindow(watched, me));
            }
            const auto* widget = static_cast<QWidget*>(watched);
            if (me->button() == Qt::LeftButton && control->OnClick
                && widget->rect().contains(me->position().toPoint())) {
                control->OnClick();
            }
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (own && control->OnDblClick) {
                control->OnDblClick();
            }
            return own;
        default:
            return false;
        }
    }

private:
    void StartArmedMove(const QMouseEvent* me)
    {
        const QPoint now = me->globalPosition().toPoint();
        if ((me->buttons() & Qt::LeftButton) == 0) {
            moveArmed_ = false;
            return;
        }
        if ((now - pressGlobal_).manhattanLength()
            < QGuiApplication::styleHints()->startDragDistance()) {
            return;
        }
        moveArmed_ = false;
        // The window manager moves the window with the pointer from here on, keeping the spot
        // under it: the way to the drag distance is not made up.
        if (!window_->windowHandle()->startSystemMove()) {
            movingByHand_ = true;
        }
    }

    ui::MouseEvent InWindow(QObject* watched, const QMouseEvent* me) const
    {
        const QPoint p = static_cast<QWidget*>(watched)->mapTo(window_, me->position().toPoint());
        return ui::MouseEvent { ButtonOf(me->button()), p.x(), p.y() };
    }

    QWidget* window_;
    QHash<QObject*, ui::Control*> controls_;
    QPoint pressGlobal_;
    QPoint grabOffset_;
    bool moveArmed_ = false; // a left press on a drag area, waiting for the drag distance
    bool movingByHand_ = false;
};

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
    setStyleSheet(
        QStringLiteral("QTreeView { background: black; color: white; }"
                       "QTreeView::branch { image: none; border-image: none; }"
                       "QTreeView::item:selected { background: #2f5f9a; color: white; }"));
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
    if (tree_.OnKeyDown) {
        tree_.OnKeyDown();
    }
    ui::TreeNode* node = tree_.Selected();
    if (node != nullptr) {
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Plus:
            tree_.Expand(*node);
            return;
        case Qt::Key_Left:
        case Qt::Key_Minus:
            if (node->Expanded()) {
                tree_.Collapse(*node);
            } else if (node->Parent() != nullptr) {
                tree_.Select(node->Parent());
            }
            return;
        default:
            break;
        }
    }
    QTreeWidget::keyPressEvent(event);
    ShowModelSelection();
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
    auto* item = new QTreeWidgetItem(QStringList(Text(node.Text())));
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

FormView::FormView(ui::Form& form, const Pictures& pictures, std::map<std::string, QWidget*> hosted)
    : form_(form)
    , pictures_(pictures)
    , hosted_(std::move(hosted))
    , window_(std::make_unique<FormWindow>(form))
{
    QWidget* w = window_.get();
    if (form.Framed()) {
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
        if (form.MinimizeButton()) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (form.FixedSize()) {
            flags &= ~Qt::WindowMaximizeButtonHint;
        }
        if (form.ToolWindow()) {
            flags = (flags & ~Qt::Window) | Qt::Tool;
            flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        }
        if (form.StayOnTop()) {
            flags |= Qt::WindowStaysOnTopHint;
        }
        w->setWindowFlags(flags);
    } else {
        w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    }
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::black);
    w->setPalette(pal);
    client_ = w;
    if (!form.MainMenu().empty()) {
        BuildMenuBar();
    }
    if (form.FixedSize()) {
        w->setFixedSize(form.Width(), form.Height() + MenuBarHeight());
    } else {
        w->setMinimumSize(form.MinWidth(), form.MinHeight() + MenuBarHeight());
    }
    mouse_ = new MouseForwarder(w);
    mouse_->Watch(client_, form);
    keys_ = new KeyboardButtons(w);
    CollectCaptionLabels(form, captionLabels_);
    connections_.push_back(
        form.MoveRequested.Connect([this](ui::MouseButton button) { mouse_->Move(button); }));
    connections_.push_back(form.ActivateRequested.Connect([this] {
        window_->raise();
        window_->activateWindow();
    }));

    for (ui::Control* child : form.Children()) {
        Build(*child, client_);
    }
    for (ui::Timer* timer : form.Timers()) {
        auto* qtimer = new QTimer(w);
        qtimer->setTimerType(timer->Precise() ? Qt::PreciseTimer : Qt::CoarseTimer);
        timers_.push_back(qtimer);
        auto sync = [timer, qtimer] {
            qtimer->setInterval(timer->IntervalMs());
            if (timer->Enabled() && !qtimer->isActive()) {
                qtimer->start();
            } else if (!timer->Enabled()) {
                qtimer->stop();
            }
        };
        sync();
        connections_.push_back(timer->Changed.Connect(sync));
        QObject::connect(qtimer, &QTimer::timeout, w, [timer] { timer->Tick(); });
    }
    connections_.push_back(form.Changed.Connect([this] { SyncForm(); }));
    connections_.push_back(form.RepaintRequested.Connect([this] { window_->repaint(); }));
    connections_.push_back(form.CloseRequested.Connect([this] { window_->close(); }));
    SyncForm();
}

FormView::~FormView()
{
    // Hosted widgets belong to their makers.
    for (auto& [name, widget] : hosted_) {
        widget->setParent(nullptr);
    }
    // Before the widgets the slots point at go.
    connections_.clear();
}

namespace {
// Menus in the system's light colours: they would inherit the windows' black.
const QString kMenuStyle = QStringLiteral("QMenu { background: #f0f0f0; color: black; }"
                                          "QMenu::item { padding: 3px 20px 3px 20px; }"
                                          "QMenu::item:selected { background: #cce4f7; }");
} // namespace

void FormView::BuildMenuBar()
{
    auto* window = static_cast<FormWindow*>(window_.get());
    window->reportsSize = false;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(window);
    menuBar_->setNativeMenuBar(false);
    // On the window's black the bar's own black text would not show.
    menuBar_->setStyleSheet(
        QStringLiteral("QMenuBar { background: #f0f0f0; color: black; }"
                       "QMenuBar::item { background: transparent; padding: 3px 8px; }"
                       "QMenuBar::item:selected { background: #cce4f7; }")
        + kMenuStyle);
    layout->setMenuBar(menuBar_);
    client_ = new ClientArea(form_, window);
    client_->setObjectName(QStringLiteral("client"));
    layout->addWidget(client_);
    for (ui::MenuItem* item : form_.MainMenu()) {
        if (item->Items().empty()) {
            QAction* action = menuBar_->addAction(Text(item->Caption()));
            action->setObjectName(QString::fromStdString(item->Name()));
            QObject::connect(action, &QAction::triggered, window, [item] { item->Click(); });
            connections_.push_back(
                item->Changed.Connect([action, item] { action->setText(Text(item->Caption())); }));
        } else {
            QMenu* menu = menuBar_->addMenu(Text(item->Caption()));
            menu->setObjectName(QString::fromStdString(item->Name()));
            FillMenu(menu, item->Items(), true);
            connections_.push_back(
                item->Changed.Connect([menu, item] { menu->setTitle(Text(item->Caption())); }));
        }
    }
}

// Submenus of the menu bar show check marks; pop-up menus hold plain commands.
void FormView::FillMenu(QMenu* menu, const std::vector<ui::MenuItem*>& items, bool checkable)
{
    for (ui::MenuItem* item : items) {
        QAction* action = menu->addAction(Text(item->Caption()));
        action->setObjectName(QString::fromStdString(item->Name()));
        action->setCheckable(checkable);
        action->setChecked(item->Checked());
        // The model decides the check marks; the toolkit's own toggle is put right afterwards.
        QObject::connect(action, &QAction::triggered, menu, [action, item] {
            item->Click();
            action->setChecked(item->Checked());
        });
        if (checkable) {
            connections_.push_back(item->Changed.Connect([action, item] {
                action->setText(Text(item->Caption()));
                action->setChecked(item->Checked());
            }));
        }
    }
}

void FormView::AttachPopup(QWidget* widget, ui::PopupMenu& popup)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
        [this, widget, &popup](const QPoint& at) {
            QMenu menu(widget);
            menu.setObjectName(QString::fromStdString(popup.Name()));
            menu.setStyleSheet(kMenuStyle);
            FillMenu(&menu, popup.Items(), false);
            // Captions change with the language; the menu is made anew at each opening.
            menu.exec(widget->mapToGlobal(at));
        });
}

int FormView::MenuBarHeight() const
{
    return menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0;
}

namespace {

// A list box's rows in the list's own font and colours; a row that keeps a black background
// when selected shows only its text in the highlight text colour.
class ListWidget : public QListWidget {
public:
    ListWidget(ui::ListBox& list, QWidget* parent)
        : QListWidget(parent)
        , list_(list)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (list_.OnKeyDown) {
            list_.OnKeyDown();
        }
        // Space does to the current row what a click on it does.
        if (event->key() == Qt::Key_Space && list_.OnClick && list_.ItemIndex() >= 0) {
            list_.OnClick();
            return;
        }
        QListWidget::keyPressEvent(event);
    }

private:
    ui::ListBox& list_;
};

// Every row is the list box's item height tall, whatever its text; rows come in batches
// without a size of their own.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    RowHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent)
        , height_(height)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return { 0, height_ };
    }

private:
    int height_;
};

QStringList RowTexts(const ui::ListBox& list, int first, int count)
{
    QStringList texts;
    texts.reserve(count);
    for (int i = first; i < first + count; ++i) {
        texts.append(Text(list.Item(i)));
    }
    return texts;
}

} // namespace

QWidget* FormView::BuildListBox(ui::ListBox& list, QWidget* parent)
{
    auto* qlist = new ListWidget(list, parent);
    qlist->setFrameShape(QFrame::NoFrame);
    qlist->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    qlist->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    qlist->setSelectionMode(QAbstractItemView::SingleSelection);
    qlist->setUniformItemSizes(true);
    qlist->setTextElideMode(Qt::ElideNone); // a long status is cut, as the columns are narrow
    qlist->setFont(BoldLabelFont());
    const QString selected = list.SelectionLook() == ui::ListBox::Selection::BlackBackground
        ? QStringLiteral(
            "QListWidget::item:selected { background: black; color: palette(highlighted-text); }")
        : QStringLiteral("QListWidget::item:selected { background: palette(highlight); color: "
                         "palette(highlighted-text); }");
    qlist->setStyleSheet(QStringLiteral("QListWidget { background: black; color: white; }"
                                        "QListWidget::item { padding-left: 2px; }")
        + selected);
    qlist->setItemDelegate(new RowHeightDelegate(list.ItemHeight(), qlist));
    qlist->addItems(RowTexts(list, 0, list.Count()));
    auto syncing = std::make_shared<bool>(false);
    // The view follows the model row by row and never rebuilds the list for a row: a queue of
    // thousands of entries would be rebuilt thousands of times. Qt moves its current row as rows
    // come and go; the model's selection is the one that counts.
    const auto syncSelection = [qlist, &list] {
        if (qlist->currentRow() != list.ItemIndex()) {
            qlist->setCurrentRow(list.ItemIndex());
        }
    };
    connections_.push_back(list.Changed.Connect([syncing, syncSelection] {
        const QScopedValueRollback guard(*syncing, true);
        syncSelection();
    }));
    connections_.push_back(
        list.RowsInserted.Connect([qlist, &list, syncing, syncSelection](int first, int count) {
            const QScopedValueRollback guard(*syncing, true);
            qlist->insertItems(first, RowTexts(list, first, count));
            syncSelection();
        }));
    connections_.push_back(
        list.RowsRemoved.Connect([qlist, syncing, syncSelection](int first, int count) {
            const QScopedValueRollback guard(*syncing, true);
            if (first == 0 && count == qlist->count()) {
                qlist->clear();
            } else {
                for (int row = first + count - 1; row >= first; --row) {
                    delete qlist->takeItem(row);
                }
            }
            syncSelection();
        }));
    connections_.push_back(list.ItemChanged.Connect([qlist, &list](int row) {
        if (QListWidgetItem* item = qlist->item(row)) {
            item->setText(Text(list.Item(row)));
        }
    }));
    QObject::connect(qlist, &QListWidget::currentRowChanged, qlist, [&list, syncing](int row) {
        if (!*syncing) {
            list.SetItemIndex(row);
        }
    });
    QObject::connect(
        qlist, &QListWidget::itemClicked, qlist, [&list, qlist](QListWidgetItem* item) {
            list.SetItemIndex(qlist->row(item));
            if (list.OnClick) {
                list.OnClick();
            }
        });
    QObject::connect(
        qlist, &QListWidget::itemDoubleClicked, qlist, [&list, qlist](QListWidgetItem* item) {
            list.SetItemIndex(qlist->row(item));
            if (list.OnDblClick) {
                list.OnDblClick();
            }
        });
    return qlist;
}

QWidget* FormView::BuildComboBox(ui::ComboBox& box, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setFont(LabelFont());
    combo->setFocusPolicy(box.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    combo->setStyleSheet(QStringLiteral("QComboBox { background: black; color: white; }"
                                        "QComboBox QAbstractItemView { background: black; "
                                        "color: white; selection-background-color: "
                                        "palette(highlight); selection-color: "
                                        "palette(highlighted-text); }"));
    auto syncing = std::make_shared<bool>(false);
    connections_.push_back(box.Changed.Connect([combo, &box, syncing] {
        const QScopedValueRollback guard(*syncing, true);
        QStringList items;
        for (const std::string& text : box.Items()) {
            items.append(Text(text));
        }
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) {
            shown.append(combo->itemText(i));
        }
        if (shown != items) {
            combo->clear();
            combo->addItems(items);
            for (int i = 0; i < combo->count(); ++i) {
                combo->setItemData(i, QSize(0, box.ItemHeight()), Qt::SizeHintRole);
            }
        }
        if (combo->currentIndex() != box.ItemIndex()) {
            combo->setCurrentIndex(box.ItemIndex());
        }
    }));
    // Only what the user picks is a change; the model's own selection is an echo.
    QObject::connect(combo, &QComboBox::activated, combo, [&box, syncing](int index) {
        if (!*syncing) {
            box.UserChoose(index);
        }
    });
    return combo;
}

void FormView::Build(ui::Control& control, QWidget* parent)
{
    QWidget* widget = nullptr;
    switch (control.Kind()) {
    case ui::ControlKind::Panel: {
        widget = new QWidget(parent);
        widget->setAutoFillBackground(true);
        QPalette pal = widget->palette();
        pal.setColor(
            QPalette::Window, FromStored(static_cast<ui::Panel&>(control).BackgroundColor()));
        widget->setPalette(pal);
        break;
    }
    case ui::ControlKind::Image: {
        auto* picture = new PictureWidget(static_cast<ui::Image&>(control), pictures_, parent);
        connections_.push_back(control.Changed.Connect([picture] { picture->update(); }));
        widget = picture;
        break;
    }
    case ui::ControlKind::Label: {
        auto& label = static_cast<ui::Label&>(control);
        auto* qlabel = new SkinLabel(parent);
        qlabel->setFont(LabelFont());
        qlabel->setTextFormat(Qt::PlainText);
        qlabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        widget = qlabel;
        connections_.push_back(label.Changed.Connect([qlabel, &label] {
            QFont font = label.Bold() ? BoldLabelFont() : LabelFont();
            if (label.FontHeight() > 0) {
                font.setPixelSize(label.FontHeight());
            }
            qlabel->setFont(font);
            // A label cut to a fixed width (a long translated caption) ends in an ellipsis
            // instead of a half letter.
            const QString text = Text(label.Caption());
            qlabel->setText(label.AutoSize()
                    ? text
                    : qlabel->fontMetrics().elidedText(text, Qt::ElideRight, label.Width()));
            qlabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                      .arg(FromStored(label.FontColor()).name()));
        }));
        break;
    }
    case ui::ControlKind::TreeView: {
        auto* tree = new TreeWidget(static_cast<ui::TreeView&>(control), pictures_, parent);
        mouse_->Watch(tree->viewport(), control);
        widget = tree;
        break;
    }
    case ui::ControlKind::ListBox:
        widget = BuildListBox(static_cast<ui::ListBox&>(control), parent);
        break;
    case ui::ControlKind::Edit: {
        auto& edit = static_cast<ui::Edit&>(control);
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        if (edit.MaxLength() > 0) {
            line->setMaxLength(edit.MaxLength());
        }
        QFont font = LabelFont();
        font.setPixelSize(13);
        line->setFont(font);
        line->setStyleSheet(QStringLiteral("QLineEdit { background: black; color: white; }"));
        QObject::connect(line, &QLineEdit::textEdited, line,
            [&edit](const QString& text) { edit.SetText(text.toStdString()); });
        connections_.push_back(edit.Changed.Connect([line, &edit] {
            if (line->text() != Text(edit.Text())) {
                line->setText(Text(edit.Text()));
            }
        }));
        widget = line;
        break;
    }
    case ui::ControlKind::CheckBox: {
        auto& box = static_cast<ui::CheckBox&>(control);
        auto* check = new QCheckBox(parent);
        check->setFont(LabelFont());
        check->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
        QObject::connect(
            check, &QCheckBox::toggled, check, [&box](bool checked) { box.SetChecked(checked); });
        connections_.push_back(box.Changed.Connect([check, &box] {
            check->setText(Text(box.Caption()));
            check->setChecked(box.Checked());
        }));
        widget = check;
        break;
    }
    case ui::ControlKind::ComboBox:
        widget = BuildComboBox(static_cast<ui::ComboBox&>(control), parent);
        break;
    case ui::ControlKind::ScrollBox: {
        auto* area = new QScrollArea(parent);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->verticalScrollBar()->setSingleStep(static_cast<ui::ScrollBox&>(control).Step());
        area->verticalScrollBar()->setStyleSheet(QStringLiteral("background: white;"));
        area->setPalette(QPalette(Qt::black));
        area->setAutoFillBackground(true);
        auto* inner = new QWidget();
        inner->setPalette(QPalette(Qt::black));
        inner->setAutoFillBackground(true);
        area->setWidget(inner);
        connections_.push_back(
            control.Changed.Connect([area, &control] { SyncGeometry(area, control); }));
        // The scrolled area is as large as what it holds.
        const auto fit = [inner, &control] {
            int right = 0;
            int bottom = 0;
            for (const ui::Control* child : control.Children()) {
                right = std::max(right, child->Left() + child->Width());
                bottom = std::max(bottom, child->Top() + child->Height());
            }
            inner->resize(right, bottom);
        };
        for (ui::Control* child : control.Children()) {
            connections_.push_back(child->Changed.Connect(fit));
        }
        widget = area;
        area->setObjectName(QString::fromStdString(control.Name()));
        connections_.push_back(control.RepaintRequested.Connect([area] { area->repaint(); }));
        control.Changed.Emit();
        for (ui::Control* child : control.Children()) {
            Build(*child, inner);
        }
        fit();
        return;
    }
    case ui::ControlKind::BrowserHost:
    case ui::ControlKind::Form:
        if (auto it = hosted_.find(control.Name()); it != hosted_.end()) {
            widget = it->second;
            widget->setParent(parent);
        } else {
            widget = new QWidget(parent);
            widget->setAutoFillBackground(true);
            widget->setPalette(QPalette(Qt::black));
        }
        break;
    }
    if (control.Kind() != ui::ControlKind::BrowserHost
        && control.Kind() != ui::ControlKind::TreeView && control.Kind() != ui::ControlKind::ListBox
        && control.Kind() != ui::ControlKind::Edit && control.Kind() != ui::ControlKind::CheckBox
        && control.Kind() != ui::ControlKind::ComboBox) {
        mouse_->Watch(widget, control);
    }
    if (control.Kind() == ui::ControlKind::Image || control.Kind() == ui::ControlKind::Label) {
        if (captionLabels_.contains(&control)) {
            HideFromScreenReader(widget);
        } else if (control.OnClick) {
            MakeAccessibleButton(widget, control);
            if (control.TabStop()) {
                keys_->Watch(widget, control);
            }
        } else if (control.OnStep) {
            widget->setAccessibleName(QString::fromStdString(control.AccessibleName()));
            if (control.TabStop()) {
                keys_->Watch(widget, control);
            }
        }
    } else if (!control.TabStop() && (widget->focusPolicy() & Qt::TabFocus) != 0) {
        widget->setFocusPolicy(Qt::ClickFocus);
    }
    if (control.Popup() != nullptr) {
        AttachPopup(widget, *control.Popup());
    }
    if (!control.Hint().empty()) {
        widget->setToolTip(QString::fromStdString(control.Hint()));
    }
    connections_.push_back(control.RepaintRequested.Connect([widget] { widget->repaint(); }));
    widget->setObjectName(QString::fromStdString(control.Name()));
    connections_.push_back(
        control.Changed.Connect([widget, &control] { SyncGeometry(widget, control); }));
    control.Changed.Emit();
    for (ui::Control* child : control.Children()) {
        Build(*child, widget);
    }
}

void FormView::SyncForm()
{
    QWidget* w = window_.get();
    w->setWindowTitle(Text(form_.Caption()));
    client_->setEnabled(form_.Enabled());
    if (client_->size() != QSize(form_.Width(), form_.Height())) {
        w->resize(form_.Width(), form_.Height() + MenuBarHeight());
    }
    if (form_.RegionEllipseWidth() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, form_.Width(), form_.Height()),
            form_.RegionEllipseWidth() / 2.0, form_.RegionEllipseHeight() / 2.0);
        w->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    if (const Qt::WindowState wanted = QtStateOf(form_.State());
        StateOf(w->windowState()) != form_.State()) {
        w->setWindowState(
            (w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
            | wanted);
    }
    if (form_.Visible() && !w->isVisible()) {
        const bool first = !placed_;
        if (!placed_) {
            placed_ = true;
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->availableGeometry();
                w->move(area.center() - QPoint(form_.Width() / 2, form_.Height() / 2));
            }
        }
        w->show();
        // Shown first: the window's focus goes there when the window system activates it.
        if (const ui::Control* active = form_.ActiveControl(); first && active != nullptr) {
            if (auto* widget = w->findChild<QWidget*>(QString::fromStdString(active->Name()))) {
                widget->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
    } else if (!form_.Visible() && w->isVisible()) {
        w->hide();
    }
}

} // namespace qtview
