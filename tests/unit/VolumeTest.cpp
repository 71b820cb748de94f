/*
 * Checks the main window's volume slider against a fake volume control, and then the conversion to
 * the sound server's scale. A volume word holds the left channel in its low 16 bits and the right
 * in its high 16. One percent is 655 units and two pixels of knob travel. A volume read at the
 * start puts the knob at 69 plus twice the percentage, while drags and keys keep it from 70 to
 * 270, so one percentage can belong to two knob places.
 */
#include "fakes/MainWindowFixture.h"
#include "platform/VolumeScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

class VolumeTest : public fakes::MainWindowFixture {
protected:
    void StartWith(std::optional<std::uint32_t> volume)
    {
        // The volume has to be in the fake before the window starts, because the slider takes its
        // first state from it. No value stands for a machine without a volume to control.
        seams.volume.volume = volume;
        Create();
        form->Show();
    }
    // The pointer where the knob's left edge would be at knobLeft.
    ui::MouseEvent PointerAt(int knobLeft, bool leftHeld = true) const
    {
        ui::MouseEvent event;
        // The event's x counts from the window, so both panels' offsets are added. The 5 is where
        // the pointer holds the knob, measured from its left edge.
        event.x = form->Streampanel.Left() + form->Optionspanel.Left() + 5 + knobLeft;
        event.y = 300;
        event.leftHeld = leftHeld;
        return event;
    }
    void Drag(int knobLeft) { form->Volubar.OnMouseMoveAt(PointerAt(knobLeft)); }
};

struct StartCase {
    const char* name;
    std::optional<std::uint32_t> volume;
    // For example 32750 / 655 = 50 percent, and 69 + 2 * 50 = 169.
    int knob;
    std::string label;
    int labelLeft; // centred in the 350-pixel panel, 6 pixels a character
    // The knob's place less 74, such as 169 - 74 = 95, except where no volume was read.
    int fill;
};

class VolumeStartTest : public VolumeTest, public testing::WithParamInterface<StartCase> { };

TEST_P(VolumeStartTest, TheSliderShowsTheLeftChannel)
{
    const StartCase& c = GetParam();
    StartWith(c.volume);
    EXPECT_EQ(form->Volubar.Left(), c.knob);
    EXPECT_EQ(form->Volume.Caption(), c.label);
    EXPECT_EQ(form->Volumefull.Width(), c.fill);
    // "100% Volume" has 11 characters, so (350 - 66) / 2 = 142; "0% Volume" has 9 and gives 148.
    EXPECT_EQ(form->Volume.Left(), c.labelLeft);
    EXPECT_TRUE(seams.volume.writes.empty()) << "reading never writes";
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumeStartTest,
    testing::Values(StartCase { "Full", 0xFFFFFFFFu, 269, "100% Volume", 142, 195 },
        // A fill of -5 pixels: the view shows no fill.
        StartCase { "Silent", 0u, 69, "0% Volume", 148, -5 },
        StartCase { "LeftDiffersFromRight", 0xFFFF0000u | 32750u, 169, "50% Volume", 145, 95 },
        // The design state stays, label and fill alike.
        StartCase { "NoVolumeToControl", std::nullopt, 270, "100% Volume", 141, 7 }),
    [](const auto& param) { return param.param.name; });

TEST_F(VolumeTest, DraggingTheKnobSetsBothChannelsWithinTheTrack)
{
    StartWith(0x12340000u | 6550u);
    struct Step {
        int knob;
        std::uint32_t written;
        std::string label;
        int labelLeft;
        int fill;
    };
    // The knob at 100 is 30 pixels from the start, so 15 percent: 15 * 655 = 9825 = 0x2661,
    // written to both halves. At 71 the half percent counts as 1. The top writes 100 * 655 = 65500
    // = 0xFFDC, a little under the full word.
    const Step steps[] = {
        { 100, 0x26612661u, "15% Volume", 145, 26 },
        { 71, (655u << 16) | 655u, "1% Volume", 148, -3 },
        { 70, 0u, "0% Volume", 148, -4 },
        { 270, 0xFFDCFFDCu, "100% Volume", 142, 196 },
    };
    for (const Step& step : steps) {
        seams.volume.writes.clear();
        Drag(step.knob);
        EXPECT_EQ(form->Volubar.Left(), step.knob);
        EXPECT_EQ(form->Volume.Caption(), step.label);
        EXPECT_EQ(form->Volume.Left(), step.labelLeft);
        EXPECT_EQ(form->Volumefull.Width(), step.fill);
        EXPECT_EQ(seams.volume.writes, std::vector<std::uint32_t> { step.written }) << step.knob;
    }
    // Past either end, or without the button held, the knob stays where it was.
    seams.volume.writes.clear();
    // Places outside the track are refused, not clamped: 69 would otherwise bring the knob to 70
    // and write a volume.
    for (const ui::MouseEvent& event :
        { PointerAt(271), PointerAt(69), PointerAt(-400), PointerAt(150, false) }) {
        form->Volubar.OnMouseMoveAt(event);
    }
    EXPECT_EQ(form->Volubar.Left(), 270);
    EXPECT_EQ(form->Volume.Caption(), "100% Volume");
    EXPECT_TRUE(seams.volume.writes.empty());
}

TEST_F(VolumeTest, APressOnTheTrackMovesOnlyTheKnob)
{
    StartWith(0xFFFFFFFFu);
    ui::MouseEvent press = PointerAt(120);
    press.leftHeld = false;
    // The knob goes to 120, but label and fill keep the old volume, since nothing is written.
    form->Volumeline.OnMouseDown(press);
    EXPECT_EQ(form->Volubar.Left(), 120);
    EXPECT_EQ(form->Volume.Caption(), "100% Volume");
    EXPECT_EQ(form->Volumefull.Width(), 195);
    EXPECT_TRUE(seams.volume.writes.empty());
}

TEST_F(VolumeTest, TheArrowKeysStepTheKnobByFivePercentAndStopAtTheEnds)
{
    StartWith(0x12340000u | 6550u); // 10 %: the knob at 89
    ASSERT_TRUE(form->Volubar.OnStep);
    const struct {
        int step;
        int knob;
        std::string label;
    } keys[] = { { 1, 99, "15% Volume" }, { -1, 89, "10% Volume" }, { -1, 79, "5% Volume" },
        { -1, 70, "0% Volume" }, { -1, 70, "0% Volume" } };
    // A step is 10 pixels. From 79 a step down would reach 69 and is held at 70; the next one
    // moves nothing but still writes.
    for (const auto& key : keys) {
        seams.volume.writes.clear();
        form->Volubar.OnStep(key.step);
        EXPECT_EQ(form->Volubar.Left(), key.knob);
        EXPECT_EQ(form->Volume.Caption(), key.label);
        EXPECT_EQ(seams.volume.writes.size(), 1u) << "each key sets the volume";
    }
    for (int i = 0; i < 30; ++i) {
        form->Volubar.OnStep(1);
    }
    EXPECT_EQ(form->Volubar.Left(), 270);
    EXPECT_EQ(form->Volume.Caption(), "100% Volume");
}

TEST_F(VolumeTest, AFailedWriteStillMovesTheSlider)
{
    StartWith(std::nullopt);
    // (120 - 70) / 2 = 25 percent. The fake records the attempt although it has no volume to set.
    Drag(120);
    EXPECT_EQ(form->Volubar.Left(), 120);
    EXPECT_EQ(form->Volume.Caption(), "25% Volume");
    EXPECT_EQ(seams.volume.writes.size(), 1u);
}

TEST(VolumeScaleTest, EveryWordSurvivesTheTripToTheServerScale)
{
    constexpr std::uint32_t kNorm = 0x10000; // the sound server's full volume
    // The counter is wider than the word because a 16-bit one would wrap after 65535 and the loop
    // would not end.
    for (std::uint32_t word = 0; word <= 65535; ++word) {
        const auto w = static_cast<std::uint16_t>(word);
        // The scales end at 65535 and 65536, so the two conversions have to round in a way that
        // undoes each other; one unit lost would make a volume drift when it is read and written
        // back.
        ASSERT_EQ(platform::ServerVolumeToWord(platform::WordToServerVolume(w, kNorm), kNorm), w)
            << word;
    }
    EXPECT_EQ(platform::WordToServerVolume(65535, kNorm), kNorm);
    EXPECT_EQ(platform::WordToServerVolume(0, kNorm), 0u);
    EXPECT_EQ(platform::ServerVolumeToWord(2 * kNorm, kNorm), 65535) << "above full is full";
}

} // namespace
