#pragma once

#include "platform/MediaPlayer.h"

#include <memory>

class QObject;

namespace qtview {

// The program as an MPRIS 2 player on the session bus: org.mpris.MediaPlayer2.Zintaro at
// /org/mpris/MediaPlayer2. Without a session bus nothing is offered and nothing is said.
class DBusMediaPlayer final : public platform::MediaPlayerService {
public:
    DBusMediaPlayer();
    ~DBusMediaPlayer() override;
    DBusMediaPlayer(const DBusMediaPlayer&) = delete;
    DBusMediaPlayer& operator=(const DBusMediaPlayer&) = delete;

    bool Publish(platform::MediaPlayerRequests& requests) override;
    void Withdraw() override;
    void StateChanged(
        const platform::MediaPlayerState& before, const platform::MediaPlayerState& now) override;

private:
    // Carries the two interfaces' adaptors while the player is offered.
    std::unique_ptr<QObject> object_;
};

} // namespace qtview
