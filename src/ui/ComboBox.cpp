#include "ui/ComboBox.h"

#include <utility>

namespace ui {

ComboBox::ComboBox(
    Control* parent, std::string name, int left, int top, int width, int height, int itemHeight)
    : Control(parent, std::move(name), ControlKind::ComboBox)
    , itemHeight_(itemHeight)
{
    SetDesignBounds(left, top, width, height);
}

void ComboBox::Add(std::string text)
{
    items_.push_back(std::move(text));
    NotifyChanged();
}

void ComboBox::Clear()
{
    items_.clear();
    itemIndex_ = -1;
    NotifyChanged();
}

void ComboBox::SetItemIndex(int index)
{
    const int clamped = index >= 0 && index < Count() ? index : -1;
    if (clamped != itemIndex_) {
        itemIndex_ = clamped;
        NotifyChanged();
    }
}

std::string ComboBox::Text() const
{
    return itemIndex_ >= 0 ? items_[static_cast<std::size_t>(itemIndex_)] : std::string();
}

void ComboBox::UserChoose(int index)
{
    SetItemIndex(index);
    if (OnChange) {
        OnChange();
    }
}

} // namespace ui
