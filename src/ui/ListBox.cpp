/*
 * Keeps the rows' texts and the selected index in step, and reports a change to the rows only
 * after it is made, so a listener that reads the list back sees the new state. Row edits emit
 * signals with the rows they touched, while SetItemIndex reports through NotifyChanged. Calls that
 * would change nothing emit nothing.
 */
#include "ui/ListBox.h"

#include <iterator>
#include <stdexcept>
#include <utility>

namespace ui {

ListBox::ListBox(
    Control* parent, std::string name, int left, int top, int width, int height, int itemHeight)
    : Control(parent, std::move(name), ControlKind::ListBox)
    , itemHeight_(itemHeight)
{
    SetDesignBounds(left, top, width, height);
}

const std::string& ListBox::Item(int index) const
{
    // A negative index turns into a huge size_t, so at() throws std::out_of_range for it as well.
    return items_.at(static_cast<std::size_t>(index));
}

void ListBox::SetItem(int index, std::string text)
{
    std::string& item = items_.at(static_cast<std::size_t>(index));
    if (item != text) {
        item = std::move(text);
        ItemChanged.Emit(index);
    }
}

void ListBox::Add(std::string text)
{
    items_.push_back(std::move(text));
    RowsInserted.Emit(Count() - 1, 1);
}

void ListBox::AddItems(std::vector<std::string> texts)
{
    if (texts.empty()) {
        return;
    }
    const int first = Count();
    items_.insert(
        items_.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
    RowsInserted.Emit(first, Count() - first);
}

void ListBox::Delete(int index)
{
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("ListBox::Delete");
    }
    items_.erase(items_.begin() + index);
    // The selection stays on its row as rows below it move up; a deleted selected row leaves
    // nothing selected.
    if (itemIndex_ == index) {
        itemIndex_ = -1;
    } else if (itemIndex_ > index) {
        --itemIndex_;
    }
    // Sent last, with the selection already adjusted: with row 5 selected, deleting row 2 leaves
    // 4. This signal is the only report of that move.
    RowsRemoved.Emit(index, 1);
}

void ListBox::Clear()
{
    const int count = Count();
    items_.clear();
    itemIndex_ = -1;
    if (count > 0) {
        RowsRemoved.Emit(0, count);
    }
}

int ListBox::IndexOf(std::string_view text) const
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ListBox::SetItemIndex(int index)
{
    // An index outside the rows clears the selection: with 3 rows, 3 becomes -1.
    const int clamped = index >= 0 && index < Count() ? index : -1;
    if (clamped != itemIndex_) {
        itemIndex_ = clamped;
        NotifyChanged();
    }
}

} // namespace ui
