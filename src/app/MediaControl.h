#pragma once

#include "base/Signal.h"
#include "base/WaitLoops.h"
#include "platform/MediaPlayer.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ui {
class Form;
}

namespace app {

class TForm1;

// The program as a media player on the desktop: the desktop's requests become the player
// buttons' own handlers, so they do exactly what a click does (nothing, for instance, while
// the external player window is shown), and changes of what plays are told to the desktop.
// While a video plays, the screensaver is kept off.
// Requests that arrive while the main window is disabled or a wait runs (a message box, the
// converter's wait, the update check) are held and run in order once it has ended, from the
// main window's MediaRequestTimer. UI thread only.
class MediaControl final : public platform::MediaPlayerRequests {
public:
    // service and screenSaver may be null: no desktop to tell.
    MediaControl(TForm1& form, ui::Form& externalPlayer, WaitLoops& waits,
        platform::MediaPlayerService* service, platform::ScreenSaver* screenSaver);
    // Withdraws the player from the desktop and gives the screensaver back.
    ~MediaControl() override;
    MediaControl(const MediaControl&) = delete;
    MediaControl& operator=(const MediaControl&) = delete;

    void Play() override;
    void Pause() override;
    void PlayPause() override;
    void Stop() override;
    void Next() override;
    void SetShuffle(bool shuffle) override;
    void SetLoopStatus(const std::string& loopStatus) override;
    void Raise() override;
    void Quit() override;
    platform::MediaPlayerState State() const override;

    // Compares what plays with what the desktop was told last and tells it the difference.
    void CheckChanged();
    bool Holding() const { return !held_.empty(); }

private:
    bool Busy() const;
    void Run(std::function<void()> request);
    void RunHeld();
    void ResumeLater();

    TForm1& form_;
    ui::Form& external_;
    WaitLoops& waits_;
    platform::MediaPlayerService* service_;
    platform::ScreenSaver* screenSaver_;
    bool published_ = false;
    bool screenSaverHeld_ = false;
    platform::MediaPlayerState told_;
    std::deque<std::function<void()>> held_;
    // Its subscriptions to signals of objects that may outlive it; they end with it.
    std::vector<ui::Connection> connections_;
    std::function<void()> mainDocumentComplete_;
    std::function<void()> externalDocumentComplete_;
};

// The object path the desktop knows a stream by: the same stream keeps it.
std::string TrackIdOf(const std::string& url, const std::string& title);
inline constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

} // namespace app
