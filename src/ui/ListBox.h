#pragma once

#include "ui/Controls.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A column of text rows with a fixed item height and single selection. The program keeps state
// in the rows' texts (the download queue's status and marks), so rows are read back as well as
// shown. UI thread only, like every control.
class ListBox : public Control {
public:
    ListBox(Control* parent, std::string name, int left, int top, int width, int height,
        int itemHeight = 14);

    int ItemHeight() const { return itemHeight_; }
    int Count() const { return static_cast<int>(items_.size()); }
    const std::vector<std::string>& Items() const { return items_; }
    // The row's text; index must be in 0 .. Count() - 1.
    const std::string& Item(int index) const;
    void SetItem(int index, std::string text);
    void Add(std::string text);
    // Appends the rows in order, with one notification for all of them.
    void AddItems(std::vector<std::string> texts);
    void Delete(int index);
    void Clear();
    // The first row whose text equals text exactly, or -1.
    int IndexOf(std::string_view text) const;

    // The selected row, or -1.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);

    // How a selected row looks: in the system's highlight colours, or black with only its text
    // in the highlight text colour.
    enum class Selection { Highlighted, BlackBackground };
    Selection SelectionLook() const { return selectionLook_; }
    void SetSelectionLook(Selection look) { selectionLook_ = look; }

    // A key went down while the list had the focus.
    std::function<void()> OnKeyDown;
    // The key itself, after OnKeyDown and before the list's own moves; true when it was
    // answered here.
    std::function<bool(const KeyPress&)> OnKeyPress;
    // The rows tell the view what changed, so that it touches only those rows: a queue of
    // thousands of entries is never rebuilt for one of them. Changed is left for the geometry
    // and the selection.
    // One row's text changed (SetItem): downloads report one row at a time.
    Signal<int> ItemChanged;
    // count rows came at first (Add, AddItems: one notification for the lot).
    Signal<int, int> RowsInserted;
    // count rows at first went (Delete, Clear); the selection has already followed its row,
    // or is gone with it.
    Signal<int, int> RowsRemoved;

private:
    Selection selectionLook_ = Selection::Highlighted;
    int itemHeight_;
    std::vector<std::string> items_;
    int itemIndex_ = -1;
};

} // namespace ui
