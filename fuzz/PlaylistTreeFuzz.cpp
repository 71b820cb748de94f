// A playlist in the tree, its entries as rows without nodes of their own: any playlist text
// opens, and any sequence of selecting, playing, moving by key, advancing, giving a row a child
// and opening the list anew leaves a tree whose counts, places and selection agree, never a
// pointer to a freed node (run it under AddressSanitizer), and never a batch update left open.
//
// Input: the playlist text up to the first NUL, then pairs of bytes (operation, argument).
#include "app/Program.h"
#include "app/mainwindow/Hauptform.h"
#include "fakes/FakeSeams.h"
#include "ui/Keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string kPlaylist = "/p/list.tpl";

int Walk(const ui::TreeNode& node, const ui::TreeNode* selected, bool& selectedFound)
{
    selectedFound |= &node == selected;
    int count = 1;
    for (int i = 0; i < node.Count(); ++i) {
        if (node.Item(i)->Parent() != &node || node.Item(i)->Row() != i) {
            std::abort();
        }
        count += Walk(*node.Item(i), selected, selectedFound);
    }
    return count;
}

// Reads the tree as the view does, without making a node of a row.
void Check(const ui::TreeView& tree, std::uint8_t probe)
{
    if (tree.Updating()) {
        std::abort();
    }
    bool selectedFound = tree.Selected() == nullptr;
    int count = 0;
    for (int i = 0; i < tree.RootCount(); ++i) {
        const ui::TreeNode* root = tree.MadeRoot(i);
        if (root != nullptr && root->Row() != i) {
            std::abort();
        }
        count += root != nullptr ? Walk(*root, tree.Selected(), selectedFound) : 1;
    }
    if (count != tree.TotalCount() || !selectedFound) {
        std::abort();
    }
    // Places and nodes agree at both ends and somewhere between.
    if (count > 0) {
        for (const int at : { 0, count - 1, probe % count }) {
            if (tree.AbsoluteIndex(tree.NodeAt(at)) != at) {
                std::abort();
            }
        }
    }
}

ui::KeyPress KeyFor(std::uint8_t argument)
{
    static const ui::Key keys[] = { ui::Key::Up, ui::Key::Down, ui::Key::Home, ui::Key::End,
        ui::Key::PageUp, ui::Key::PageDown, ui::Key::Left, ui::Key::Right };
    ui::KeyPress press;
    if (argument < 128) {
        press.key = keys[argument % 8];
    } else {
        press.text = std::string(1, static_cast<char>('0' + argument % 43));
        press.timeMs = argument * 100u;
    }
    return press;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 14) {
        return 0;
    }
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t listSize = nul != nullptr ? static_cast<std::size_t>(nul - data) : size;

    fakes::FakeSeams seams;
    seams.files.files[kPlaylist] = std::string(reinterpret_cast<const char*>(data), listSize);
    app::SharedState state(seams.files, "/p/");
    app::LoadStartupLines(state, seams.Get());
    app::TForm1 form(seams.Get(), state, "/p/", {});
    form.FormCreate();
    form.Show();
    ui::TreeView& tree = form.List;
    form.OpenFile(kPlaylist);
    Check(tree, 0);

    const std::uint8_t* ops = nul != nullptr ? nul + 1 : data + size;
    const std::size_t opsSize = nul != nullptr ? size - listSize - 1 : 0;
    for (std::size_t i = 0; i + 1 < opsSize; i += 2) {
        const std::uint8_t argument = ops[i + 1];
        const int total = tree.TotalCount();
        ui::TreeNode* picked = total == 0 ? nullptr : tree.NodeAt(argument % total);
        switch (ops[i] % 8) {
        case 0:
            tree.UserDoubleClick(picked);
            break;
        case 1:
            tree.Select(picked);
            break;
        case 2:
            tree.UserKey(KeyFor(argument), 1 + argument % 5);
            break;
        case 3:
            if (form.StreamTimer.Enabled()) {
                form.StreamTimer.Tick();
            }
            break;
        case 4: // a caller may give any node children, a row's node too
            if (picked != nullptr) {
                tree.AddChild(picked, "child");
            }
            break;
        case 5:
            form.OpenFile(kPlaylist);
            break;
        case 6:
            form.NextClick();
            break;
        case 7:
            form.ZufallClick();
            break;
        }
        Check(tree, argument);
    }
    return 0;
}
