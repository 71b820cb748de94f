// The package filler: any package text loads and every node expands without a crash, without
// reading past a list, and without leaving the tree in a batch update.
#include "app/Hauptform.h"
#include "fakes/FakeSeams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 14) {
        return 0;
    }
    fakes::FakeSeams seams;
    seams.files.files["/p/Holvendrix_eng.tsl"]
        = std::string(reinterpret_cast<const char*>(data), size);
    app::TForm1 form(seams.Get(), "/p/", {});
    form.FormCreate();
    form.Show();

    // Breadth-first, opening every node the way a user would, up to a bound.
    std::vector<ui::TreeNode*> queue;
    for (int i = 0; i < form.List.RootCount(); ++i) {
        queue.push_back(form.List.Root(i));
    }
    for (std::size_t next = 0; next < queue.size() && next < 400; ++next) {
        ui::TreeNode* node = queue[next];
        form.List.UserDoubleClick(node);
        if (form.List.Updating()) {
            std::abort();
        }
        for (int i = 0; i < node->Count(); ++i) {
            queue.push_back(node->Item(i));
        }
    }
    return 0;
}
