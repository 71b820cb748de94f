// The package filler under the tree operations a user and the program perform: any package
// text loads, and any sequence of opening, selecting, toggling, playing, reloading and
// changing the file on disk leaves a consistent tree, never a pointer to a freed node (run it
// under AddressSanitizer), and never a batch update left open.
//
// Input: the package text up to the first NUL (the reader stops there anyway), then pairs of
// bytes (operation, node). Without a NUL every node is opened breadth-first, as a user would.
#include "app/Program.h"
#include "app/mainwindow/Hauptform.h"
#include "catalogue/mStream.h"
#include "fakes/FakeSeams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kPackage = "/p/Holvendrix_eng.tsl";

// Counts the nodes reachable from the roots and looks for the selected one among them.
int Walk(const ui::TreeNode& node, const ui::TreeNode* selected, bool& selectedFound)
{
    if (&node == selected) {
        selectedFound = true;
    }
    int count = 1;
    for (int i = 0; i < node.Count(); ++i) {
        if (node.Item(i)->Parent() != &node) {
            std::abort();
        }
        count += Walk(*node.Item(i), selected, selectedFound);
    }
    return count;
}

void Check(const ui::TreeView& tree)
{
    if (tree.Updating()) {
        std::abort();
    }
    bool selectedFound = tree.Selected() == nullptr;
    int count = 0;
    for (int i = 0; i < tree.RootCount(); ++i) {
        count += Walk(*tree.Root(i), tree.Selected(), selectedFound);
    }
    if (count != tree.TotalCount() || !selectedFound) {
        std::abort();
    }
}

ui::TreeNode* Pick(const ui::TreeView& tree, std::uint8_t index)
{
    const int total = tree.TotalCount();
    return total == 0 ? nullptr : tree.NodeAt(index % total);
}

void OpenEverything(app::TForm1& form)
{
    std::vector<ui::TreeNode*> queue;
    for (int i = 0; i < form.List.RootCount(); ++i) {
        queue.push_back(form.List.Root(i));
    }
    for (std::size_t next = 0; next < queue.size() && next < 400; ++next) {
        ui::TreeNode* node = queue[next];
        form.List.UserDoubleClick(node);
        Check(form.List);
        for (int i = 0; i < node->Count(); ++i) {
            queue.push_back(node->Item(i));
        }
    }
}

void Run(fakes::FakeSeams& seams, app::TForm1& form, const std::string& package,
    const std::uint8_t* ops, std::size_t size)
{
    ui::TreeView& tree = form.List;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const std::uint8_t index = ops[i + 1];
        switch (ops[i] % 8) {
        case 0:
            tree.UserDoubleClick(Pick(tree, index));
            break;
        case 1:
            tree.Select(Pick(tree, index));
            break;
        case 2:
            if (ui::TreeNode* node = Pick(tree, index)) {
                tree.UserToggle(*node);
            }
            break;
        case 3:
            form.StreamObject().LoadPackage(kPackage, catalogue::Stream::Report::ToUser);
            break;
        case 4: // opened anew, as from the menu
            tree.Clear();
            form.StreamObject().LoadPackage(kPackage, catalogue::Stream::Report::ToUser);
            break;
        case 5: // the file changes on disk: cut short, or back as it was
            seams.files.files[kPackage] = package.substr(0, package.size() * index / 255);
            break;
        case 6:
            form.ListDblClick();
            break;
        case 7:
            tree.FullCollapse();
            break;
        }
        Check(tree);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 14) {
        return 0;
    }
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t packageSize = nul != nullptr ? static_cast<std::size_t>(nul - data) : size;
    const std::string package(reinterpret_cast<const char*>(data), packageSize);

    fakes::FakeSeams seams;
    seams.files.files[kPackage] = package;
    app::SharedState state(seams.files, "/p/");
    app::LoadStartupLines(state, seams.Get());
    app::TForm1 form(seams.Get(), state, "/p/", {});
    form.FormCreate();
    form.Show();
    Check(form.List);
    if (nul == nullptr) {
        OpenEverything(form);
    } else {
        Run(seams, form, package, nul + 1, size - packageSize - 1);
    }
    return 0;
}
