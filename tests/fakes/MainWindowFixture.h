#pragma once

#include "app/Program.h"
#include "app/mainwindow/Hauptform.h"
#include "fakes/FakeSeams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fakes {

inline const std::string kFolder = "/prog/";

// A main window over fake seams in the program folder /prog/.
class MainWindowFixture : public testing::Test {
protected:
    void Create(std::vector<std::string> args = {}, app::MainWindowPeers peers = {})
    {
        NewState();
        MakeForm(std::move(args), std::move(peers));
    }
    // The shared state of a new start, its settings and language lines loaded, as the program
    // loads them before it makes any window.
    void NewState()
    {
        form.reset(); // before the state it refers to
        state = std::make_unique<app::SharedState>(seams.files, kFolder);
        app::LoadStartupLines(*state, seams.Get());
    }
    // The main window over the state NewState made.
    void MakeForm(std::vector<std::string> args = {}, app::MainWindowPeers peers = {})
    {
        form = std::make_unique<app::TForm1>(
            seams.Get(), *state, kFolder, std::move(args), std::move(peers));
        form->FormCreate();
    }
    void Put(const std::string& name, const std::string& text)
    {
        seams.files.files[kFolder + name] = text;
    }

    // The first node of the given captions, level by level from the roots.
    ui::TreeNode* Node(std::initializer_list<const char*> path)
    {
        ui::TreeNode* node = nullptr;
        for (const char* caption : path) {
            const int count = node ? node->Count() : form->List.RootCount();
            ui::TreeNode* found = nullptr;
            for (int i = 0; i < count && found == nullptr; ++i) {
                ui::TreeNode* c = node ? node->Item(i) : form->List.Root(i);
                if (c->Text() == caption) {
                    found = c;
                }
            }
            if (found == nullptr) {
                ADD_FAILURE() << "no node " << caption;
                return nullptr;
            }
            node = found;
        }
        return node;
    }

    // What the user does: double-click a node, which selects and opens it.
    void Open(ui::TreeNode* node)
    {
        ASSERT_NE(node, nullptr);
        form->List.UserDoubleClick(node);
    }

    // Captions and icons of a node's children; of the roots for a null node.
    std::vector<std::string> Captions(const ui::TreeNode* node) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < Count(node); ++i) {
            out.emplace_back(Child(node, i)->Text());
        }
        return out;
    }
    std::vector<int> Icons(const ui::TreeNode* node) const
    {
        std::vector<int> out;
        for (int i = 0; i < Count(node); ++i) {
            out.push_back(Child(node, i)->ImageIndex());
        }
        return out;
    }
    int Count(const ui::TreeNode* node) const
    {
        return node ? node->Count() : form->List.RootCount();
    }
    ui::TreeNode* Child(const ui::TreeNode* node, int i) const
    {
        return node ? node->Item(i) : form->List.Root(i);
    }

    FakeSeams seams;
    std::unique_ptr<app::SharedState> state;
    std::unique_ptr<app::TForm1> form;
};

} // namespace fakes
