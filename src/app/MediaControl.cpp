#include "app/MediaControl.h"

#include "app/mainwindow/Hauptform.h"
#include "base/Text.h"
#include "base/WebServices.h"
#include "catalogue/IcyMetadata.h"
#include "platform/Browser.h"

#include <cstdint>
#include <utility>

namespace app {
std::string TrackIdOf(const std::string& url, const std::string& title)
{
    // FNV-1a: a stream's address and caption make a short name that only letters and digits
    // spell, as an object path wants.
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&hash](const std::string& text) {
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
    };
    add(url);
    add("\n");
    add(title);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id = "/org/zintaro/Zintaro/Track/s";
    for (int shift = 60; shift >= 0; shift -= 4) {
        id += kDigits[(hash >> shift) & 0xF];
    }
    return id;
}

MediaControl::MediaControl(TForm1& form, ui::Form& externalPlayer, WaitLoops& waits,
    platform::MediaPlayerService* service, platform::ScreenSaver* screenSaver)
    : form_(form)
    , external_(externalPlayer)
    , waits_(waits)
    , service_(service)
    , screenSaver_(screenSaver)
{
    form_.MediaRequestTimer.OnTimer = [this] { RunHeld(); };
    connections_.push_back(waits_.Ended.Connect([this] { ResumeLater(); }));
    // Everything that can change what the desktop shows is a change of one of these: the
    // main window (enabled again after an update check), the external window (shown,
    // hidden, captioned), the caption above the player, the two mode buttons' pictures, and a
    // page that has finished loading in either player.
    connections_.push_back(form_.Changed.Connect([this] {
        ResumeLater();
        CheckChanged();
    }));
    for (ui::Control* control :
        { static_cast<ui::Control*>(&external_), static_cast<ui::Control*>(&form_.Streamcaption),
            static_cast<ui::Control*>(&form_.Zufall),
            static_cast<ui::Control*>(&form_.Wiederholen) }) {
        connections_.push_back(control->Changed.Connect([this] { CheckChanged(); }));
    }
    const auto chain = [this](platform::Browser& browser, std::function<void()>& previous) {
        previous = browser.OnDocumentComplete;
        browser.OnDocumentComplete = [this, &previous] {
            if (previous) {
                previous();
            }
            CheckChanged();
        };
    };
    chain(form_.Services().mainBrowser, mainDocumentComplete_);
    chain(form_.Services().externalBrowser, externalDocumentComplete_);

    told_ = State();
    if (service_ != nullptr) {
        published_ = service_->Publish(*this);
    }
    CheckChanged();
}

MediaControl::~MediaControl()
{
    connections_.clear();
    form_.MediaRequestTimer.SetEnabled(false);
    form_.MediaRequestTimer.OnTimer = nullptr;
    form_.Services().mainBrowser.OnDocumentComplete = std::move(mainDocumentComplete_);
    form_.Services().externalBrowser.OnDocumentComplete = std::move(externalDocumentComplete_);
    if (published_) {
        service_->Withdraw();
    }
    if (screenSaverHeld_) {
        screenSaver_->Release();
    }
}

void MediaControl::Play()
{
    Run([this] { form_.PlayClick(); });
}

// A live stream cannot pause: pausing stops it, as the Stop button does.
void MediaControl::Pause()
{
    Run([this] { form_.StopClick(); });
}

void MediaControl::PlayPause()
{
    Run([this] {
        if (State().playing) {
            form_.StopClick();
        } else {
            form_.PlayClick();
        }
    });
}

void MediaControl::Stop()
{
    Run([this] { form_.StopClick(); });
}

void MediaControl::Next()
{
    Run([this] { form_.NextClick(); });
}

// The buttons toggle; the desktop names the state it wants.
void MediaControl::SetShuffle(bool shuffle)
{
    Run([this, shuffle] {
        if (form_.ShuffleMode != shuffle) {
            form_.ZufallClick();
        }
    });
}

void MediaControl::SetLoopStatus(const std::string& loopStatus)
{
    if (loopStatus != "None" && loopStatus != "Track" && loopStatus != "Playlist") {
        return;
    }
    const bool repeat = loopStatus != "None";
    Run([this, repeat] {
        if (form_.RepeatMode != repeat) {
            form_.WiederholenClick();
        }
    });
}

void MediaControl::Raise()
{
    Run([this] { form_.ShowNormal(); });
}

void MediaControl::Quit()
{
    Run([this] { form_.RequestClose(CloseBy::MediaQuit); });
}

platform::MediaPlayerState MediaControl::State() const
{
    platform::MediaPlayerState state;
    const bool external = external_.Visible();
    // The main browser is away from the idle page exactly while something plays there.
    const std::string location = form_.Services().mainBrowser.LocationURL();
    state.playing = external || (!location.empty() && location != StatsAddress());
    state.shuffle = form_.ShuffleMode;
    state.repeat = form_.RepeatMode;
    state.url = form_.CurrentUrl;
    const std::string caption(
        Trimmed(external ? external_.Caption() : form_.Streamcaption.Caption(), " "));
    // A station that names its songs: each song is a track of the station's album.
    const std::string streamTitle = state.url.empty() ? std::string() : form_.StreamTitle();
    if (streamTitle.empty()) {
        state.title = caption;
    } else {
        catalogue::icy::SongName song = catalogue::icy::SplitSongName(streamTitle);
        state.title = std::move(song.title);
        state.artist = std::move(song.artist);
        state.album = caption;
    }
    state.trackId = state.url.empty()
        ? kNoTrack
        : TrackIdOf(state.url, streamTitle.empty() ? caption : caption + "\n" + streamTitle);
    return state;
}

void MediaControl::CheckChanged()
{
    const platform::MediaPlayerState now = State();
    if (now != told_) {
        const platform::MediaPlayerState before = std::exchange(told_, now);
        if (published_) {
            service_->StateChanged(before, now);
        }
    }
    const bool video = now.playing && form_.CurrentType == kVideoSiteType;
    if (screenSaver_ != nullptr && video != screenSaverHeld_) {
        screenSaverHeld_ = video;
        if (video) {
            screenSaver_->Inhibit("Playing a video");
        } else {
            screenSaver_->Release();
        }
    }
}

bool MediaControl::Busy() const
{
    return waits_.Waiting() || !form_.Enabled();
}

void MediaControl::Run(std::function<void()> request)
{
    // Behind those already held, so the desktop's requests keep their order.
    if (Busy() || !held_.empty()) {
        held_.push_back(std::move(request));
        ResumeLater();
        return;
    }
    request();
    CheckChanged();
}

void MediaControl::RunHeld()
{
    form_.MediaRequestTimer.SetEnabled(false);
    // A wait's end or the window's enabling starts the timer again.
    while (!held_.empty() && !Busy()) {
        std::function<void()> request = std::move(held_.front());
        held_.pop_front();
        request();
        CheckChanged();
    }
}

// From the event loop, never from inside the handler whose wait has just ended.
void MediaControl::ResumeLater()
{
    if (!held_.empty() && !Busy()) {
        form_.MediaRequestTimer.SetEnabled(true);
    }
}

} // namespace app
