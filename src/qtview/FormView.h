#pragma once

#include "ui/Controls.h"

#include <QObject>
#include <QSet>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QMenuBar;
class QTimer;

namespace ui {
class MenuItem;
} // namespace ui

namespace qtview {

class KeyboardButtons;
class MouseForwarder;
class Pictures;

// The window of a ui::Form: builds one widget per control and keeps each in step with it.
class FormView {
public:
    // hosted: widgets made elsewhere (the browsers) that take the place of the controls so named.
    // The form's timers run on the window's QTimers unless someone else drives them.
    enum class Timers { Drive, DrivenElsewhere };
    FormView(ui::Form& form, const Pictures& pictures, std::map<std::string, QWidget*> hosted = {},
        Timers timers = Timers::Drive);
    ~FormView();
    FormView(const FormView&) = delete;
    FormView& operator=(const FormView&) = delete;

    QWidget* Window() const { return window_.get(); }

    // The form's area below its menu bar, where its controls are.
    QWidget* Client() const { return client_; }

private:
    // The generic walk: the control's widget from its kind's builder, then what every
    // control shares, then its children.
    void Build(ui::Control& control, QWidget* parent);
    // Puts a menu bar above a client area of its own.
    void BuildMenuBar();
    void SyncForm();
    int MenuBarHeight() const;

    ui::Form& form_;
    const Pictures& pictures_;
    std::map<std::string, QWidget*> hosted_;
    std::unique_ptr<QWidget> window_;
    QWidget* client_ = nullptr; // the window itself, or the area below its menu bar
    QMenuBar* menuBar_ = nullptr;
    MouseForwarder* mouse_ = nullptr; // owned by the window
    KeyboardButtons* keys_ = nullptr; // owned by the window
    QSet<const ui::Control*> captionLabels_;
    bool placed_ = false;
    // The view's subscriptions to the form's signals: the slots point at the widgets above.
    ui::Connections connections_;
};

// Runs the form's timers on QTimers owned by owner, for as long as the connections stay.
void DriveTimers(ui::Form& form, QObject* owner, ui::Connections& connections);

// The window of a form that is seldom opened, built the first time the form is shown: until
// then it costs neither widgets nor pictures. The form's timers run from the start, since
// they work while the window is hidden (a timed recording, the download queue).
class DeferredFormView {
public:
    DeferredFormView(
        ui::Form& form, const Pictures& pictures, std::map<std::string, QWidget*> hosted = {});
    DeferredFormView(const DeferredFormView&) = delete;
    DeferredFormView& operator=(const DeferredFormView&) = delete;

    // Null until the form has been shown once.
    FormView* View() const { return view_.get(); }

private:
    void BuildOnceShown();

    ui::Form& form_;
    const Pictures& pictures_;
    std::map<std::string, QWidget*> hosted_;
    // Members end in reverse: the subscriptions first, then the window, then the timers.
    QObject timerOwner_;
    std::unique_ptr<FormView> view_;
    bool building_ = false;
    ui::Connections connections_;
};

} // namespace qtview
