// The keys of the tree and of the drop-down list, as their models decide them: which node or
// entry a key selects, what it opens or closes, and which keys are left to the window.
#include "fakes/FakeSeams.h"
#include "ui/ComboBox.h"
#include "ui/Keys.h"
#include "ui/TreeView.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ui::KeyPress Press(ui::Key key, std::string text = {}, std::uint64_t timeMs = 0)
{
    ui::KeyPress press;
    press.key = key;
    press.text = std::move(text);
    press.timeMs = timeMs;
    return press;
}

ui::KeyPress Letter(const char* text, std::uint64_t timeMs = 0)
{
    return Press(ui::Key::Other, text, timeMs);
}

ui::KeyPress WithCtrl(ui::KeyPress press)
{
    press.ctrl = true;
    return press;
}

ui::KeyPress WithAlt(ui::KeyPress press)
{
    press.alt = true;
    return press;
}

// Alpha (open: Amber, Apex), Beta, Bravo (closed: Bolt), Charlie. Shown: Alpha, Amber, Apex,
// Beta, Bravo, Charlie.
struct TreeKeys : testing::Test {
    fakes::FixedTextMetrics metrics;
    ui::Form form { "F", "F", 100, 100, metrics };
    ui::TreeView tree { &form, "List", 0, 0, 100, 100 };
    ui::TreeNode* alpha = tree.AddChild(nullptr, "Alpha");
    ui::TreeNode* amber = tree.AddChild(alpha, "Amber");
    ui::TreeNode* apex = tree.AddChild(alpha, "Apex");
    ui::TreeNode* beta = tree.AddChild(nullptr, "Beta");
    ui::TreeNode* bravo = tree.AddChild(nullptr, "Bravo");
    ui::TreeNode* bolt = tree.AddChild(bravo, "Bolt");
    ui::TreeNode* charlie = tree.AddChild(nullptr, "Charlie");
    int keyDowns = 0;

    TreeKeys()
    {
        tree.OnKeyDown = [this] { ++keyDowns; };
    }

    ui::TreeNode* Named(const std::string& text) const
    {
        for (ui::TreeNode* node : { alpha, amber, apex, beta, bravo, bolt, charlie }) {
            if (node->Text() == text) {
                return node;
            }
        }
        return nullptr;
    }

    void Start(const std::string& selected)
    {
        tree.Select(nullptr);
        tree.FullCollapse();
        tree.Expand(*alpha);
        tree.Select(Named(selected));
    }

    std::string Selected() const
    {
        return tree.Selected() ? std::string(tree.Selected()->Text()) : std::string();
    }

    std::string OpenNodes() const
    {
        std::string open;
        for (const ui::TreeNode* node : { alpha, bravo }) {
            if (node->Expanded()) {
                open += (open.empty() ? "" : " ") + std::string(node->Text());
            }
        }
        return open;
    }
};

TEST_F(TreeKeys, EachKeyMovesOpensOrClosesAsTheTableSays)
{
    struct Case {
        const char* start; // "" for no selection
        ui::KeyPress key;
        const char* selected;
        const char* open;
        bool handled;
    };
    const Case cases[] = {
        // Up and Down move through the shown nodes and stop at either end.
        { "Amber", Press(ui::Key::Up), "Alpha", "Alpha", true },
        { "Alpha", Press(ui::Key::Up), "Alpha", "Alpha", true },
        { "Amber", Press(ui::Key::Down), "Apex", "Alpha", true },
        { "Apex", Press(ui::Key::Down), "Beta", "Alpha", true },
        { "Bravo", Press(ui::Key::Down), "Charlie", "Alpha", true }, // Bolt is not shown
        { "Charlie", Press(ui::Key::Down), "Charlie", "Alpha", true },
        { "Beta", Press(ui::Key::Home), "Alpha", "Alpha", true },
        { "Alpha", Press(ui::Key::End), "Charlie", "Alpha", true },
        // The page keys move three rows here, no further than the ends.
        { "Amber", Press(ui::Key::PageDown), "Bravo", "Alpha", true },
        { "Charlie", Press(ui::Key::PageUp), "Apex", "Alpha", true },
        { "Beta", Press(ui::Key::PageDown), "Charlie", "Alpha", true },
        { "Amber", Press(ui::Key::PageUp), "Alpha", "Alpha", true },
        // With nothing selected every move goes to the first node.
        { "", Press(ui::Key::Down), "Alpha", "Alpha", true },
        { "", Press(ui::Key::End), "Alpha", "Alpha", true },
        { "", Press(ui::Key::Right), "Alpha", "Alpha", true },
        // Right and Plus open; Left and Minus close, or go from a closed node to its parent.
        { "Bravo", Press(ui::Key::Right), "Bravo", "Alpha Bravo", true },
        { "Bravo", Press(ui::Key::Plus, "+"), "Bravo", "Alpha Bravo", true },
        { "Alpha", Press(ui::Key::Left), "Alpha", "", true },
        { "Alpha", Press(ui::Key::Minus, "-"), "Alpha", "", true },
        { "Apex", Press(ui::Key::Left), "Alpha", "Alpha", true },
        { "Beta", Press(ui::Key::Left), "Beta", "Alpha", true }, // a closed root stays
        { "Beta", Press(ui::Key::Right), "Beta", "Alpha", true }, // nothing to open
        // Letters go to the next shown node beginning with them, round the end.
        { "Beta", Letter("c"), "Charlie", "Alpha", true },
        { "Alpha", Letter("a"), "Amber", "Alpha", true },
        { "Beta", Letter("B"), "Bravo", "Alpha", true },
        { "Charlie", Letter("a"), "Alpha", "Alpha", true },
        { "Beta", Letter("x"), "Beta", "Alpha", true },
        { "", Letter("b"), "Beta", "Alpha", true },
        // Left to the window.
        { "Beta", Press(ui::Key::Enter), "Beta", "Alpha", false },
        { "Beta", Press(ui::Key::Escape), "Beta", "Alpha", false },
        { "Beta", WithCtrl(Letter("c")), "Beta", "Alpha", false },
        { "Beta", Press(ui::Key::F4), "Beta", "Alpha", false },
    };
    std::uint64_t now = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string("from '") + test.start + "' key "
            + std::to_string(static_cast<int>(test.key.key)) + " '" + test.key.text + "'");
        Start(test.start);
        keyDowns = 0;
        // Far apart from the last key: each case starts a search of its own.
        now += 10000;
        ui::KeyPress key = test.key;
        key.timeMs = now;
        EXPECT_EQ(tree.UserKey(key, 3), test.handled);
        EXPECT_EQ(keyDowns, 1);
        EXPECT_EQ(Selected(), test.selected);
        EXPECT_EQ(OpenNodes(), test.open);
    }
}

TEST_F(TreeKeys, LettersTypedQuicklySearchTogetherAndARepeatedLetterStepsOn)
{
    struct Step {
        const char* letter;
        std::uint64_t timeMs;
        const char* selected;
    };
    const Step steps[] = {
        { "b", 1000, "Beta" }, { "r", 1100, "Bravo" }, // "br"
        { "b", 2000, "Beta" }, // a pause: a new search, after Bravo and round the end
        { "a", 5000, "Alpha" }, { "a", 5100, "Amber" }, // "aa": the next node with an "a"
        { "a", 5200, "Apex" }, { "a", 5300, "Alpha" },
        { "c", 5400, "Alpha" }, // "aaaac" begins no node
    };
    Start("Alpha");
    tree.Select(charlie);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.letter) + " at " + std::to_string(step.timeMs));
        tree.UserKey(Letter(step.letter, step.timeMs), 3);
        EXPECT_EQ(Selected(), step.selected);
    }
}

struct ComboKeys : testing::Test {
    fakes::FixedTextMetrics metrics;
    ui::Form form { "F", "F", 100, 100, metrics };
    ui::ComboBox box { &form, "Languages", 0, 0, 100, 22 };
    int changes = 0;

    ComboKeys()
    {
        for (const char* text : { "English", "Deutsch", "Dansk", "Español" }) {
            box.Add(text);
        }
        box.OnChange = [this] { ++changes; };
    }
};

TEST_F(ComboKeys, EachKeyChoosesOpensOrPassesOnAsTheTableSays)
{
    using Result = ui::ComboBox::KeyResult;
    struct Case {
        int start;
        ui::KeyPress key;
        int chosen;
        Result result;
        int changes;
    };
    const Case cases[] = {
        { -1, Press(ui::Key::Down), 0, Result::Done, 1 },
        { -1, Press(ui::Key::Up), -1, Result::Done, 0 },
        { 1, Press(ui::Key::Up), 0, Result::Done, 1 },
        { 0, Press(ui::Key::Up), 0, Result::Done, 0 }, // no way round the ends
        { 3, Press(ui::Key::Down), 3, Result::Done, 0 },
        { 1, Press(ui::Key::PageUp), 0, Result::Done, 1 },
        { 1, Press(ui::Key::PageDown), 2, Result::Done, 1 },
        { 2, Press(ui::Key::Home), 0, Result::Done, 1 },
        { 0, Press(ui::Key::End), 3, Result::Done, 1 },
        { 3, Press(ui::Key::End), 3, Result::Done, 0 },
        { 1, WithCtrl(Press(ui::Key::Up)), 1, Result::Done, 0 },
        { 1, WithCtrl(Press(ui::Key::Down)), 1, Result::Done, 0 },
        { 1, WithAlt(Press(ui::Key::Down)), 1, Result::OpenList, 0 },
        { 1, Press(ui::Key::Space, " "), 1, Result::OpenList, 0 },
        { 1, Press(ui::Key::F4), 1, Result::OpenList, 0 },
        { 1, WithCtrl(Press(ui::Key::F4)), 1, Result::Done, 0 },
        { 1, Press(ui::Key::Enter), 1, Result::NotMine, 0 },
        { 1, Press(ui::Key::Escape), 1, Result::NotMine, 0 },
        { 1, Press(ui::Key::Left), 1, Result::NotMine, 0 },
        // Letters choose the next entry beginning with them, round the end.
        { 0, Letter("d"), 1, Result::Done, 1 },
        { 1, Letter("d"), 2, Result::Done, 1 },
        { 2, Letter("E"), 3, Result::Done, 1 },
        { 3, Letter("e"), 0, Result::Done, 1 },
        { -1, Letter("d"), 1, Result::Done, 1 },
        { 0, Letter("x"), 0, Result::Done, 0 },
    };
    std::uint64_t now = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.start) + " key "
            + std::to_string(static_cast<int>(test.key.key)) + " '" + test.key.text + "'");
        box.SetItemIndex(test.start);
        changes = 0;
        ui::KeyPress key = test.key;
        now += 10000;
        key.timeMs = now;
        EXPECT_EQ(box.UserKey(key), test.result);
        EXPECT_EQ(box.ItemIndex(), test.chosen);
        EXPECT_EQ(changes, test.changes);
    }
}

TEST_F(ComboKeys, LettersTypedQuicklySearchTogether)
{
    box.SetItemIndex(0);
    box.UserKey(Letter("d", 1000));
    EXPECT_EQ(box.Text(), "Deutsch");
    box.UserKey(Letter("a", 1100)); // "da"
    EXPECT_EQ(box.Text(), "Dansk");
    box.UserKey(Letter("e", 2000)); // a pause: a new search, after the current entry
    EXPECT_EQ(box.Text(), "Español");
    // The same letter again and again steps through the entries beginning with it.
    box.UserKey(Letter("d", 5000));
    EXPECT_EQ(box.Text(), "Deutsch");
    box.UserKey(Letter("d", 5100));
    EXPECT_EQ(box.Text(), "Dansk");
    box.UserKey(Letter("d", 5200));
    EXPECT_EQ(box.Text(), "Deutsch");
}

TEST(StartsWithIgnoringCase, CapitalsAndSmallLettersMatchInTheSupportedScripts)
{
    struct Case {
        const char* text;
        const char* prefix;
        bool starts;
    };
    const Case cases[] = {
        { "Rock", "rO", true }, { "Rock", "rocks", false }, { "Österreich", "ö", true },
        { "ärzte", "ÄR", true }, { "Łódź", "ł", true }, { "Ÿ", "ÿ", true },
        { "Москва", "мос", true }, { "Ёлка", "ё", true }, { "Αθήνα", "α", true },
        { "Jazz", "", true }, { "Jazz", "j\xFF", false }, // a broken byte matches only itself
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ui::StartsWithIgnoringCase(test.text, test.prefix), test.starts)
            << test.text << " / " << test.prefix;
    }
}

} // namespace
