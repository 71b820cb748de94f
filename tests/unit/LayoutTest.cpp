/*
 * Creates the main window, gives it a size and compares the resulting positions of its controls
 * with fixed numbers. The parameterised test looks controls up by name in the tree and checks
 * left, top, width and height for each window size. A separate test covers the labels, whose
 * places follow from the footer and from their own widths.
 */
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

namespace {

struct Place {
    const char* control;
    int left, top, width, height;
};

struct LayoutCase {
    const char* name;
    int width, height;
    std::vector<Place> places;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

// The plain TEST_F below shares this class but has no parameter, so common code here must not call
// GetParam().
class LayoutTest : public fakes::MainWindowFixture,
                   public testing::WithParamInterface<LayoutCase> { };

// Searches depth first, starting with the root itself, and returns the first control of that name,
// or null.
const ui::Control* Find(const ui::Control& root, const std::string& name)
{
    if (root.Name() == name) {
        return &root;
    }
    for (const ui::Control* child : root.Children()) {
        if (const ui::Control* found = Find(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

TEST_P(LayoutTest, PlacesTheFrameAndPanels)
{
    Create();
    form->ApplySize(GetParam().width, GetParam().height);
    for (const Place& p : GetParam().places) {
        const ui::Control* c = Find(*form, p.control);
        ASSERT_NE(c, nullptr) << p.control;
        // Comparing vectors shows all four numbers together when one is wrong.
        EXPECT_EQ((std::vector<int> { c->Left(), c->Top(), c->Width(), c->Height() }),
            (std::vector<int> { p.left, p.top, p.width, p.height }))
            << p.control;
    }
}

// Going from 640 to 1000 adds 360 in width: Streamlist takes 120 (213 to 333) and Streampanel 240
// (397 to 637). Optionspanel stays centred, (637 - 350) / 2 = 143 rounded down. A size of 300 by
// 200 gives the same places as 640 by 480, so the window does not shrink below that.
INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest,
    testing::Values(
        LayoutCase { "Design640x480", 640, 480,
            { { "Topright", 629, 0, 10, 30 }, { "Header", 10, 0, 619, 30 },
                { "Resize", 619, 459, 20, 20 }, { "Footer", 20, 459, 599, 20 },
                { "Bottomleft", 0, 459, 20, 20 }, { "Rightbar", 564, 30, 75, 459 },
                { "Leftbar", 0, 30, 75, 459 }, { "Bicomin", 524, 2, 32, 25 },
                { "Bicomax", 561, 2, 32, 25 }, { "Bicoclose", 598, 2, 32, 25 },
                { "Streamlist", 417, 40, 213, 405 }, { "Streampanel", 10, 40, 397, 405 },
                { "Optionspanel", 23, 305, 350, 80 }, { "Runningstream", 1, 20, 395, 280 },
                { "Streambottom", 8, 385, 381, 20 }, { "Streamtopright", 389, 0, 8, 20 },
                { "List", 0, 20, 213, 365 }, { "Slistbottom", 8, 385, 197, 20 },
                { "Slisttopright", 205, 0, 8, 20 }, { "Slisttop", 8, 0, 197, 20 } } },
        LayoutCase { "Large1000x700", 1000, 700,
            { { "Streamlist", 657, 40, 333, 625 }, { "Streampanel", 10, 40, 637, 625 },
                { "Optionspanel", 143, 525, 350, 80 }, { "Runningstream", 1, 20, 635, 500 },
                { "Topright", 989, 0, 10, 30 }, { "Bicoclose", 958, 2, 32, 25 },
                { "Footer", 20, 679, 959, 20 }, { "List", 0, 20, 333, 585 } } },
        LayoutCase { "BelowMinimum", 300, 200,
            { { "Streamlist", 417, 40, 213, 405 }, { "Resize", 619, 459, 20, 20 } } }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LayoutTest, StatelabelFollowsTheFooterAndCaptionsStayCentred)
{
    Create();
    form->ApplySize(640, 480);
    // Three below the top of the footer: 459 + 3 here, 679 + 3 at the larger size.
    EXPECT_EQ(form->Statelabel.Top(), 462);
    EXPECT_EQ(form->SLcaption.Left(), 213 / 2 - form->SLcaption.Width() / 2);
    // 198 - 30 = 168, as integer division drops the half; the 60 stands for the caption's width.
    EXPECT_EQ(form->Streamcaption.Left(), 397 / 2 - 60 / 2);
    form->ApplySize(1000, 700);
    EXPECT_EQ(form->Statelabel.Top(), 682);
}

} // namespace
