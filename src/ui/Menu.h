#pragma once

#include "base/Signal.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// A menu entry: a caption, a check mark and a click; an entry with entries of its own opens a
// submenu. Entries are members of their form; UI thread only.
class MenuItem {
public:
    MenuItem(std::string name, std::string caption)
        : name_(std::move(name))
        , caption_(std::move(caption))
    {
    }
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption)
    {
        if (caption != caption_) {
            caption_ = std::move(caption);
            Changed.Emit();
        }
    }
    bool Checked() const { return checked_; }
    void SetChecked(bool checked)
    {
        if (checked != checked_) {
            checked_ = checked;
            Changed.Emit();
        }
    }
    const std::vector<MenuItem*>& Items() const { return items_; }
    void Add(MenuItem& item) { items_.push_back(&item); }
    // The user chose the entry.
    void Click()
    {
        if (OnClick) {
            OnClick();
        }
    }

    std::function<void()> OnClick;
    Signal<> Changed;

private:
    std::string name_;
    std::string caption_;
    bool checked_ = false;
    std::vector<MenuItem*> items_;
};

// A pop-up menu, opened by a right click over the controls that name it.
class PopupMenu {
public:
    explicit PopupMenu(std::string name)
        : name_(std::move(name))
    {
    }
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    const std::string& Name() const { return name_; }
    const std::vector<MenuItem*>& Items() const { return items_; }
    void Add(MenuItem& item) { items_.push_back(&item); }

private:
    std::string name_;
    std::vector<MenuItem*> items_;
};

} // namespace ui
