#pragma once

#include <string>

namespace platform {

// What the desktop's media controls show of the program.
struct MediaPlayerState {
    bool playing = false;
    bool shuffle = false;
    bool repeat = false;
    // An object path naming the stream, or the desktop's "no track" path.
    std::string trackId;
    std::string title;
    // From the stream's own title "Artist - Title"; empty without one.
    std::string artist;
    // The station's caption while the stream names its song; empty otherwise.
    std::string album;
    std::string url;
    bool operator==(const MediaPlayerState&) const = default;
};

// What the desktop's media controls ask of the program; answered on the UI thread.
class MediaPlayerRequests {
public:
    virtual ~MediaPlayerRequests() = default;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void PlayPause() = 0;
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void SetShuffle(bool shuffle) = 0;
    // "None", "Track" or "Playlist"; anything else is ignored.
    virtual void SetLoopStatus(const std::string& loopStatus) = 0;
    virtual void Raise() = 0;
    virtual void Quit() = 0;
    virtual MediaPlayerState State() const = 0;
};

// The program offered to the desktop as a media player.
class MediaPlayerService {
public:
    virtual ~MediaPlayerService() = default;
    // Offers the program; requests arrive on the UI thread until Withdraw. false when there is
    // no desktop to offer it to, which is no error.
    virtual bool Publish(MediaPlayerRequests& requests) = 0;
    virtual void Withdraw() = 0;
    // The state that requests.State() reads has changed from `before`.
    virtual void StateChanged(const MediaPlayerState& before, const MediaPlayerState& now) = 0;
};

// Keeps the desktop's screensaver from starting while a video plays.
class ScreenSaver {
public:
    virtual ~ScreenSaver() = default;
    // Silently nothing without a screensaver to ask.
    virtual void Inhibit(const std::string& reason) = 0;
    // Gives back what Inhibit took; nothing when it took nothing.
    virtual void Release() = 0;
};

} // namespace platform
