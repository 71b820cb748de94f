/*
 * Holds the entries and selection of a drop-down list and turns key presses into picks.
 * SetItemIndex changes the selection and tells the view; a pick by key goes from UserKey through
 * MoveTo to UserChoose, which also runs OnChange. The selection is -1 or a valid index, and Text
 * indexes the entries on the strength of that.
 */
#include "ui/ComboBox.h"

#include <algorithm>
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
    // An index outside the list clears the selection instead of moving to the nearest entry: 3
    // with three entries gives -1.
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

void ComboBox::MoveTo(int index)
{
    // With no selection, Up asks for -2 and is dropped here, while Down asks for 0 and picks the
    // first entry. End in an empty list asks for -1 and is dropped too.
    if (index >= 0 && index < Count() && index != itemIndex_) {
        UserChoose(index);
    }
}

ComboBox::KeyResult ComboBox::UserKey(const KeyPress& key)
{
    switch (key.key) {
    case Key::Up:
        if (!key.ctrl) {
            MoveTo(itemIndex_ - 1);
        }
        return KeyResult::Done;
    case Key::PageUp:
        MoveTo(itemIndex_ - 1);
        return KeyResult::Done;
    case Key::Down:
        if (key.alt) {
            return KeyResult::OpenList;
        }
        if (!key.ctrl) {
            MoveTo(itemIndex_ + 1);
        }
        return KeyResult::Done;
    case Key::PageDown:
        MoveTo(itemIndex_ + 1);
        return KeyResult::Done;
    case Key::Home:
        MoveTo(0);
        return KeyResult::Done;
    case Key::End:
        MoveTo(Count() - 1);
        return KeyResult::Done;
    case Key::F4:
        return key.Modified() ? KeyResult::Done : KeyResult::OpenList;
    case Key::Space:
        return KeyResult::OpenList;
    case Key::Enter:
    case Key::Escape:
        return KeyResult::NotMine;
    default:
        break;
    }
    if (key.text.empty()) {
        return KeyResult::NotMine;
    }
    const TypeAhead::Search search = typeAhead_.Type(key.text, key.timeMs, itemIndex_ >= 0);
    // The same letter over and over steps through the entries beginning with it.
    const std::string wanted = search.sameLetter ? key.text : search.typed;
    const int count = Count();
    // The search wraps around: with entry 2 of 5 chosen and skipped, it tries 3, 4, 0, 1 and 2.
    // Without the skip it begins at the current entry, which a longer prefix may still match.
    const int start = std::max(itemIndex_, 0) + (search.skipCurrent ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        const int index = (start + i) % count;
        if (StartsWithIgnoringCase(items_[static_cast<std::size_t>(index)], wanted)) {
            MoveTo(index);
            break;
        }
    }
    return KeyResult::Done;
}

} // namespace ui
