// The volume slider of the main window: the knob's left edge is its only state; the volume
// itself lives with the sound server.
#include "app/mainwindow/Hauptform.h"
#include "platform/WaveVolume.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace app {
namespace {

// The track's 200 pixels are 100 steps of 2 pixels; the knob is 10 wide.
constexpr int kKnobHalf = 5;
constexpr int kKnobMin = 70;
constexpr int kKnobMax = 270;
constexpr std::uint32_t kWordPerPercent = 655;

int PercentAt(int knobLeft, int trackLeft)
{
    return (knobLeft + kKnobHalf - trackLeft) / 2;
}

} // namespace

void TForm1::ShowVolumePercent()
{
    Volume.SetCaption(std::to_string(PercentAt(Volubar.Left(), Volumeline.Left())) + "% Volume");
    Volume.SetLeft((Optionspanel.Width() - Volume.Width()) / 2);
    Volumefull.SetWidth(Volubar.Left() - Volumefull.Left());
}

void TForm1::ReadVolume()
{
    const std::optional<std::uint32_t> volume = seams_.volume.GetWaveVolume();
    if (!volume) {
        return; // the design state stays
    }
    // Only the left channel counts; the right is read but not used.
    const int percent = static_cast<int>((*volume & 0xFFFFu) / kWordPerPercent);
    Volubar.SetLeft(2 * percent + Volumeline.Left() - kKnobHalf);
    ShowVolumePercent();
}

int TForm1::KnobLeftAt(int x) const
{
    return x - Streampanel.Left() - Optionspanel.Left() - kKnobHalf;
}

void TForm1::VolubarMouseMove(const ui::MouseEvent& event)
{
    if (!event.leftHeld) {
        return;
    }
    const int knob = KnobLeftAt(event.x);
    // Past either end the knob stays where it was; it does not snap to the end.
    if (knob < kKnobMin || knob > kKnobMax) {
        return;
    }
    SetVolumeKnob(knob);
}

void TForm1::SetVolumeKnob(int knob)
{
    Volubar.SetLeft(knob);
    ShowVolumePercent();
    const std::uint32_t word
        = static_cast<std::uint32_t>(PercentAt(knob, Volumeline.Left())) * kWordPerPercent;
    static_cast<void>(seams_.volume.SetWaveVolume(word | (word << 16)));
}

void TForm1::VolubarStep(int step)
{
    // Five percent a key; unlike a drag, the keys stop at either end.
    constexpr int kKeyStep = 10;
    SetVolumeKnob(std::clamp(Volubar.Left() + step * kKeyStep, kKnobMin, kKnobMax));
}

void TForm1::VolumelineMouseDown(const ui::MouseEvent& event)
{
    // Only the knob moves; the label, the fill and the volume wait for the next drag.
    Volubar.SetLeft(KnobLeftAt(event.x));
}

} // namespace app
