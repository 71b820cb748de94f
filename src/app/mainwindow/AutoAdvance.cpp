// The auto-advance of playlists: every two seconds the player's picture is compared with the
// one before; a picture that stands still means the entry has ended.
#include "app/mainwindow/Hauptform.h"
#include "catalogue/Captures.h"
#include "platform/Browser.h"
#include "platform/Clock.h"

#include <utility>

namespace app {

// The browser the stream plays in: the external player's while that window is shown.
platform::Browser& TForm1::WatchedPlayer()
{
    return ExternalPlayerVisible() ? seams_.externalBrowser : seams_.mainBrowser;
}

void TForm1::StreamTimerTimer()
{
    StreamTimer.SetIntervalMs(2000);
    advancedEntryLoading_ = false;
    CaptureRetryTimer.SetEnabled(false);
    platform::Browser& watched = WatchedPlayer();
    // A capture that fails ends the tick without a decision; the next one follows.
    if (!watched.Capture(CurrentCapture)) {
        return;
    }

    if (!catalogue::SamePicture(CurrentCapture, PreviousCapture)) {
        // Still playing: the picture just taken is the one the next tick compares with (a
        // second picture would cost the browser another frame).
        PreviousCapture = CurrentCapture;
        return;
    }
    StreamTimer.SetEnabled(false);
    StreamTimer.SetIntervalMs(10000);
    const int selectedPlace = List.IndexAmongSiblings(List.Selected());
    if (ShuffleMode) {
        RandomPick();
        ListDblClick();
    } else if (selectedPlace + 1 < List.TotalCount() && List.NodeAt(NextIndex) != nullptr) {
        List.Select(List.NodeAt(NextIndex));
        ListDblClick();
    } else if (RepeatMode && !List.Empty()) {
        List.Select(List.Root(0));
        ListDblClick();
    }
    // The new page shows only once the browser has loaded it; until then the old one is
    // on screen. Take the picture now all the same, for an entry that loads no page.
    advancedEntryLoading_ = StreamTimer.Enabled(); // on again when an entry was started
    captureRetries_ = 0;
    watched.Capture(PreviousCapture);
}

void TForm1::CaptureAdvancedEntry()
{
    if (!advancedEntryLoading_) {
        CaptureRetryTimer.SetEnabled(false);
        return;
    }
    // A page reported complete may not be drawn yet: while the picture is still the ended
    // entry's last one (the tick's CurrentCapture), look again shortly, a bounded number of
    // times; an entry that looks exactly like its predecessor keeps that picture.
    platform::Picture24 picture;
    const bool drawn
        = WatchedPlayer().Capture(picture) && !catalogue::SamePicture(picture, CurrentCapture);
    if (!drawn && captureRetries_ < kCaptureRetries) {
        ++captureRetries_;
        CaptureRetryTimer.SetEnabled(true);
        return;
    }
    advancedEntryLoading_ = false;
    CaptureRetryTimer.SetEnabled(false);
    if (!picture.pixels.empty()) {
        PreviousCapture = std::move(picture);
    }
}

void TForm1::RandomPick()
{
    const int count = List.TotalCount();
    if (count == 0) {
        return;
    }
    // The minute of the hour is what varies the picks from one run to the next.
    const int draws = seams_.clock.MinuteOfHour() + 1;
    for (int i = 0; i < draws; ++i) {
        List.Select(List.NodeAt(static_cast<int>(random_.Draw(static_cast<std::uint32_t>(count)))));
    }
}

void TForm1::NextClick()
{
    if (ExternalPlayerVisible() || !PlaylistMode()) {
        return;
    }
    if (ShuffleMode) {
        RandomPick();
    } else if (NextIndex < List.TotalCount()) {
        List.Select(List.NodeAt(NextIndex));
    } else if (!List.Empty()) {
        List.Select(List.Root(0));
    }
    ListDblClick();
}

void TForm1::ZufallClick()
{
    ShuffleMode = !ShuffleMode;
    Zufall.SetPictureIndex(ShuffleMode ? 1 : 0);
}

void TForm1::WiederholenClick()
{
    RepeatMode = !RepeatMode;
    Wiederholen.SetPictureIndex(RepeatMode ? 3 : 2);
}

} // namespace app
