#pragma once

#include "ui/Controls.h"
#include "ui/Keys.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {

// A drop-down list the user picks from but cannot type into. It starts with no selection.
// UI thread only, like every control.
class ComboBox : public Control {
public:
    ComboBox(Control* parent, std::string name, int left, int top, int width, int height,
        int itemHeight = 16);

    int ItemHeight() const { return itemHeight_; }
    int Count() const { return static_cast<int>(items_.size()); }
    const std::vector<std::string>& Items() const { return items_; }
    void Add(std::string text);
    void Clear();

    // The selected entry, or -1.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    // The selected entry's text; "" with no selection.
    std::string Text() const;

    // The user picked an entry: it becomes the selection, then OnChange runs.
    void UserChoose(int index);
    std::function<void()> OnChange;

    // What a key does to the closed box. Up and Page Up choose the entry before, Down and Page
    // Down the one after (none past either end; with Ctrl neither), Home and End the first and
    // the last; letters choose the next entry beginning with them. Space, F4 and Alt+Down open
    // the list. Enter, Escape and keys that type nothing are the window's.
    enum class KeyResult { Done, OpenList, NotMine };
    KeyResult UserKey(const KeyPress& key);

private:
    // Chooses the entry as the user's pick, unless it is outside the list or already chosen.
    void MoveTo(int index);

    int itemHeight_;
    std::vector<std::string> items_;
    int itemIndex_ = -1;
    TypeAhead typeAhead_;
};

} // namespace ui
