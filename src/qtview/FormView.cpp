/*
 * Builds a window of widgets from a ui::Form and keeps the two in step in both directions. The
 * FormView constructor sets up the window, its menu bar if there is one and the mouse and key
 * helpers, walks the control tree with Build, then subscribes to the form's signals and syncs
 * once. Changes in the model arrive through connections and end in SyncForm or in a widget's own
 * slot; changes of the window go back through ApplySize, ApplyWindowState and UserClose.
 * DeferredFormView puts the same construction off until the form is visible and drives the timers
 * itself from the start.
 */
#include "qtview/FormView.h"

#include "qtview/Accessible.h"
#include "qtview/ControlBuilders.h"
#include "qtview/FormMenus.h"
#include "qtview/MouseForwarder.h"
#include "qtview/SkinFocus.h"
#include "qtview/SkinPalette.h"
#include "qtview/TreeWidget.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/Menu.h"
#include "ui/Timer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace qtview {
namespace {

// Qt can hold several states at once: a window minimized from maximized carries both flags, so
// Minimized is tested first and wins. Full screen has no state of its own in the model and counts
// as Maximized.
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

// Not an exact inverse of StateOf: Maximized never gives back full screen. SyncForm therefore
// compares through StateOf, and a full-screen window whose form says Maximized is left as it is.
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

// The labels drawn on pictures: the picture stands for both.
void CollectCaptionLabels(const ui::Control& control, QSet<const ui::Control*>& labels)
{
    // The kind decides the cast. A picture without a caption gives null and adds nothing, and the
    // walk goes on into its children either way.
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
    // Cleared by BuildMenuBar, because the client area below the bar then reports its own size.
    // Left on, the window's height with the bar included would reach the form as its client
    // height.
    bool reportsSize = true;

    // A window measured outside gets the client area its frame leaves, once the window system
    // has framed it (its margins are known only then); later frames keep the user's size and
    // only move the minimum.
    void FitToFrame()
    {
        // An outer size of zero marks a form that is measured by its client area. The handle is
        // null until the native window exists, and there are no margins to ask for before that.
        if (form_.OuterWidth() <= 0 || windowHandle() == nullptr) {
            return;
        }
        const QMargins margins = windowHandle()->frameMargins();
        if (margins.isNull() || margins == fittedMargins_) {
            return;
        }
        const bool first = fittedMargins_.isNull();
        // Stored before the sizes are set: those come back here through resizeEvent and must find
        // the margins already fitted.
        fittedMargins_ = margins;
        const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
        // With a minimum outer size of 800 by 600 and margins of 4 left, 4 right, 30 top and 4
        // bottom, the frame takes 8 by 34 and the client minimum becomes 792 by 566.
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
        // A close() made by the program, as the CloseRequested slot does, is not spontaneous. It
        // goes through without asking the form, which is only told to hide so that the model
        // agrees with the window.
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

void DriveTimers(ui::Form& form, QObject* owner, ui::Connections& connections)
{
    for (ui::Timer* timer : form.Timers()) {
        auto* qtimer = new QTimer(owner);
        qtimer->setTimerType(timer->Precise() ? Qt::PreciseTimer : Qt::CoarseTimer);
        // Run once by hand and then on each change of the timer. A QTimer that is already running
        // takes the new interval without start(), so that is called only for one standing still.
        auto sync = [timer, qtimer] {
            qtimer->setInterval(timer->IntervalMs());
            if (timer->Enabled() && !qtimer->isActive()) {
                qtimer->start();
            } else if (!timer->Enabled()) {
                qtimer->stop();
            }
        };
        sync();
        // This subscription ends with connections, while the QTimer itself ends with owner. Both
        // lambdas hold bare pointers, so the connections have to go before the QTimers, and the
        // form's timers must outlive both.
        connections.push_back(timer->Changed.Connect(sync));
        QObject::connect(qtimer, &QTimer::timeout, owner, [timer] { timer->Tick(); });
    }
}

FormView::FormView(
    ui::Form& form, const Pictures& pictures, std::map<std::string, QWidget*> hosted, Timers timers)
    : form_(form)
    , pictures_(pictures)
    , hosted_(std::move(hosted))
    , window_(std::make_unique<FormWindow>(form))
{
    QWidget* w = window_.get();
    if (form.Framed()) {
        // CustomizeWindowHint switches off Qt's default decorations, so the title bar gets just
        // the buttons named here and below.
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
        if (form.MinimizeButton()) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (form.FixedSize()) {
            flags &= ~Qt::WindowMaximizeButtonHint;
        }
        if (form.ToolWindow()) {
            // Qt::Tool contains the Window bit itself, so it takes the place of Qt::Window. A tool
            // window loses both size buttons, even where the form asks for a minimize button.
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
    pal.setColor(QPalette::Window, palette::kBackground);
    w->setPalette(pal);
    client_ = w;
    // Before the sizes and before anything is put into client_: BuildMenuBar replaces client_ and
    // makes the bar whose height is added below.
    if (!form.MainMenu().empty()) {
        BuildMenuBar();
    }
    // The form's sizes leave the bar out: a fixed form of 400 by 300 under a bar 25 high needs a
    // window of 400 by 325.
    if (form.FixedSize()) {
        w->setFixedSize(form.Width(), form.Height() + MenuBarHeight());
    } else {
        w->setMinimumSize(form.MinWidth(), form.MinHeight() + MenuBarHeight());
    }
    mouse_ = new MouseForwarder(w);
    mouse_->Watch(client_, form);
    keys_ = new KeyboardButtons(w);
    // Before the Build calls, which look each label up in this set to decide whether a screen
    // reader sees it.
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
    if (timers == Timers::Drive) {
        DriveTimers(form, w, connections_);
    }
    // Connected only now, so that a change reported while the controls are being built does not
    // run SyncForm on a half-built window. The call at the end catches up with whatever has
    // changed until then.
    connections_.push_back(form.Changed.Connect([this] { SyncForm(); }));
    connections_.push_back(form.RepaintRequested.Connect([this] { window_->repaint(); }));
    connections_.push_back(form.CloseRequested.Connect([this] { window_->close(); }));
    SyncForm();
}

FormView::~FormView()
{
    // Hosted widgets belong to their makers.
    for (auto& [name, widget] : hosted_) {
        // Qt deletes a window's children with it, and window_ goes after this body. Taking the
        // hosted widgets out leaves them hidden and without a parent, and they must still be alive
        // at this point.
        widget->setParent(nullptr);
    }
    // Before the widgets the slots point at go.
    connections_.clear();
}

void FormView::BuildMenuBar()
{
    // window_ is kept as a plain QWidget, but the constructor always puts a FormWindow into it.
    auto* window = static_cast<FormWindow*>(window_.get());
    window->reportsSize = false;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(window);
    // Keeps the bar inside the window on desktops that would show it elsewhere; the window's sizes
    // count its height in.
    menuBar_->setNativeMenuBar(false);
    layout->setMenuBar(menuBar_);
    client_ = new ClientArea(form_, window);
    client_->setObjectName(QStringLiteral("client"));
    layout->addWidget(client_);
    FillMenuBar(menuBar_, form_.MainMenu(), connections_);
}

int FormView::MenuBarHeight() const
{
    // The size hint is usable before the window is laid out or shown, when the bar's real height
    // is not. Zero without a bar lets callers add it unconditionally.
    return menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0;
}

void FormView::Build(ui::Control& control, QWidget* parent)
{
    QWidget* widget = nullptr;
    switch (control.Kind()) {
    case ui::ControlKind::Panel:
        widget = BuildPanel(static_cast<ui::Panel&>(control), parent);
        break;
    case ui::ControlKind::Image:
        widget = BuildPicture(static_cast<ui::Image&>(control), pictures_, parent, connections_);
        break;
    case ui::ControlKind::Label:
        widget = BuildLabel(static_cast<ui::Label&>(control), parent, connections_);
        break;
    case ui::ControlKind::TreeView: {
        auto* tree = new TreeWidget(static_cast<ui::TreeView&>(control), pictures_, parent);
        // A scrolling view gets its mouse events on the viewport, so that is what is watched, and
        // the general Watch further down leaves the tree out.
        mouse_->Watch(tree->viewport(), control);
        widget = tree;
        break;
    }
    case ui::ControlKind::ListBox:
        widget = BuildListBox(static_cast<ui::ListBox&>(control), parent, connections_);
        break;
    case ui::ControlKind::Edit:
        widget = BuildEdit(static_cast<ui::Edit&>(control), parent, connections_);
        break;
    case ui::ControlKind::CheckBox:
        widget = BuildCheckBox(static_cast<ui::CheckBox&>(control), parent, connections_);
        break;
    case ui::ControlKind::ComboBox:
        widget = BuildComboBox(static_cast<ui::ComboBox&>(control), parent, connections_);
        break;
    case ui::ControlKind::ScrollBox: {
        // The scroll box is only a frame: nothing of what follows applies to it.
        const ScrollBoxWidgets box
            = BuildScrollBox(static_cast<ui::ScrollBox&>(control), parent, connections_);
        // Children go into the inner widget, not the frame, and fit() waits until they are all
        // there.
        for (ui::Control* child : control.Children()) {
            Build(*child, box.inner);
        }
        box.fit();
        return;
    }
    case ui::ControlKind::BrowserHost:
    case ui::ControlKind::Form:
        // The name is the key to the hosted widgets. A control without an entry gets a blank
        // widget to hold its place.
        if (auto it = hosted_.find(control.Name()); it != hosted_.end()) {
            widget = it->second;
            widget->setParent(parent);
        } else {
            widget = BuildBlank(parent);
        }
        break;
    }
    // The forwarder swallows presses and releases on what it watches. An edit, check box, list or
    // combo box has to receive them itself, or it would no longer react to the mouse; the tree is
    // already watched through its viewport.
    if (control.Kind() != ui::ControlKind::BrowserHost
        && control.Kind() != ui::ControlKind::TreeView && control.Kind() != ui::ControlKind::ListBox
        && control.Kind() != ui::ControlKind::Edit && control.Kind() != ui::ControlKind::CheckBox
        && control.Kind() != ui::ControlKind::ComboBox) {
        mouse_->Watch(widget, control);
    }
    if (control.Kind() == ui::ControlKind::Image || control.Kind() == ui::ControlKind::Label) {
        // The first match wins: a caption label is hidden even if it can be clicked, since its
        // picture speaks for it. A control with OnClick becomes a button, and one with only OnStep
        // just gets a name. Keys are watched for the last two, and only if they are tab stops.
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
        // Takes the widget out of the Tab order but still lets a click focus it. Widgets that
        // never took Tab are not touched, so one without focus does not gain any here.
        widget->setFocusPolicy(Qt::ClickFocus);
    }
    if (control.Popup() != nullptr) {
        AttachPopup(widget, *control.Popup());
    }
    if (!control.Hint().empty()) {
        widget->setToolTip(QString::fromStdString(control.Hint()));
    }
    connections_.push_back(control.RepaintRequested.Connect([widget] { widget->repaint(); }));
    connections_.push_back(
        control.FocusRequested.Connect([widget] { widget->setFocus(Qt::OtherFocusReason); }));
    // More than a label: SyncForm finds the active control's widget by this name, and the layout
    // report lists widgets by it.
    widget->setObjectName(QString::fromStdString(control.Name()));
    connections_.push_back(
        control.Changed.Connect([widget, &control] { SyncGeometry(widget, control); }));
    // Gives the widget its first geometry, so it has to follow the connection above. The builders'
    // own subscriptions to this signal run as well.
    control.Changed.Emit();
    for (ui::Control* child : control.Children()) {
        Build(*child, widget);
    }
}

void FormView::SyncForm()
{
    QWidget* w = window_.get();
    w->setWindowTitle(Text(form_.Caption()));
    // Shown wherever the window's own controls have none of their own.
    w->setToolTip(Text(form_.Hint()));
    // Only the client area is disabled: with a menu bar, the bar itself stays usable.
    client_->setEnabled(form_.Enabled());
    // Compared first, because a resize reports back to the form through ApplySize. A size that
    // came from the window is already equal here and goes no further.
    if (client_->size() != QSize(form_.Width(), form_.Height())) {
        w->resize(form_.Width(), form_.Height() + MenuBarHeight());
    }
    if (form_.RegionEllipseWidth() > 0) {
        QPainterPath path;
        // The form gives the corner ellipse's full width and height, while Qt wants radii: an
        // ellipse 20 wide becomes a radius of 10.
        path.addRoundedRect(QRectF(0, 0, form_.Width(), form_.Height()),
            form_.RegionEllipseWidth() / 2.0, form_.RegionEllipseHeight() / 2.0);
        w->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    if (const Qt::WindowState wanted = QtStateOf(form_.State());
        StateOf(w->windowState()) != form_.State()) {
        // Only the three size states are replaced; other flags, such as the active one, are kept.
        w->setWindowState(
            (w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
            | wanted);
    }
    if (form_.Visible() && !w->isVisible()) {
        // Remembered before placed_ changes, as the focus below is also set on the first show
        // only. Later shows keep the place and focus the user left.
        const bool first = !placed_;
        if (!placed_) {
            placed_ = true;
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->availableGeometry();
                // Centres by the form's size: in a work area centred on 960, 540 a form of 800 by
                // 600 has its corner at 560, 240.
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

DeferredFormView::DeferredFormView(
    ui::Form& form, const Pictures& pictures, std::map<std::string, QWidget*> hosted)
    : form_(form)
    , pictures_(pictures)
    , hosted_(std::move(hosted))
{
    // The timers hang on timerOwner_, not on a window that may never be built. The view is later
    // told DrivenElsewhere, or each timer would tick twice.
    DriveTimers(form, &timerOwner_, connections_);
    connections_.push_back(form.Changed.Connect([this] { BuildOnceShown(); }));
    // The form may be visible already, and then no change would come to trigger the build.
    BuildOnceShown();
}

void DeferredFormView::BuildOnceShown()
{
    // The window's first sizes reach the form while the view is being built, and the form
    // says it changed: that is no second first show.
    if (view_ != nullptr || building_ || !form_.Visible()) {
        return;
    }
    // view_ stays null until the constructor has returned, so it cannot stop a nested call by
    // itself. Once the view exists, its own SyncForm does the later showing and hiding.
    building_ = true;
    // The view shows the window as it is built.
    view_
        = std::make_unique<FormView>(form_, pictures_, hosted_, FormView::Timers::DrivenElsewhere);
    building_ = false;
}

} // namespace qtview
