#pragma once

#include "ui/Controls.h"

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
    FormView(ui::Form& form, const Pictures& pictures, std::map<std::string, QWidget*> hosted = {});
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
    std::vector<QTimer*> timers_;
    MouseForwarder* mouse_ = nullptr; // owned by the window
    KeyboardButtons* keys_ = nullptr; // owned by the window
    QSet<const ui::Control*> captionLabels_;
    bool placed_ = false;
    // The view's subscriptions to the form's signals: the slots point at the widgets above.
    ui::Connections connections_;
};

} // namespace qtview
