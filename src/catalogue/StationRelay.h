#pragma once

#include "catalogue/StreamRelay.h"
#include "platform/LoopbackRelay.h"
#include "platform/Result.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class Files;
class FileWriter;
class UiThread;
} // namespace platform

namespace catalogue {

// The player's relay for plain http(s) sound streams: the page's media element plays a
// loopback address of the relay, which fetches the station once, asks for its metadata, hands
// the sound on unchanged and takes the titles out (and, while saving is on, keeps each song
// whole). A page load reaches only its own sources, under the token of its load, and each
// load holds at most one connection to its station: a new request of the load ends the one
// before first.
//
// Threads: Open, Close, Title, SetSaving and Start/Stop run on the UI thread; the routes and
// every fetch run on the relay's threads. The loads are shared under mutex_; a fetch tells the
// UI thread of a new title or a failed save through the UiThread hand-over, holding no lock.
class StationRelay final : private platform::RelayRoutes {
public:
    // songFolder: where songs are kept (MyFiles), ending with its separator.
    StationRelay(platform::LoopbackRelay& io, platform::UiThread& ui, platform::Files& files,
        platform::FileWriter& writer, std::string songFolder);
    ~StationRelay() override;
    StationRelay(const StationRelay&) = delete;
    StationRelay& operator=(const StationRelay&) = delete;

    // Starts listening; the system's text when it cannot. Without a relay streams play
    // directly.
    platform::Result Start();
    // "http://127.0.0.1:PORT" once started, else empty.
    std::string BaseAddress() const;
    // Ends every fetch; after the hand-overs are refused (a fetch may wait in one).
    void Stop();

    // A page load under token with the sources of its page; titleChanged runs on the UI thread
    // whenever the title of its stream changes.
    void Open(
        const std::string& token, const std::string& pageText, std::function<void()> titleChanged);
    // Ends the load: its token answers nothing any more, and its fetch ends.
    void Close(const std::string& token);
    // The title the load's station sent last, as UTF-8; empty before one came.
    std::string Title(const std::string& token) const;

    // Saving songs on or off; from the next title change on.
    void SetSaving(bool on) { saving_ = on; }
    bool Saving() const { return saving_; }
    // A save failed (a full disk): saving is off already; on the UI thread, with the
    // system's text.
    std::function<void(const std::string& error)> OnSavingFailed;
    // A song was kept, with its path; on the UI thread.
    std::function<void(const std::string& path)> OnSongKept;

    // The fetches running now.
    int Fetches() const;

private:
    class Fetch;
    struct Load {
        Fetch* fetch = nullptr; // the load's one fetch, while it runs
        std::string title;
        std::function<void()> titleChanged;
    };

    std::optional<Route> Find(std::string_view path, std::string_view query) override;
    // From a fetch's thread.
    void Titled(const Fetch& fetch, const std::string& title);
    void SaveFailed(const std::string& error);
    void SongKept(const std::string& path);
    void Ended(const Fetch& fetch);

    platform::LoopbackRelay& io_;
    platform::UiThread& ui_;
    platform::Files& files_;
    platform::FileWriter& writer_;
    const std::string songFolder_;
    std::atomic<bool> saving_ = false;
    bool started_ = false; // UI thread

    mutable std::mutex mutex_;
    std::condition_variable fetchEnded_;
    relay::Sessions sessions_; // guarded by mutex_
    std::map<std::string, Load, std::less<>> loads_; // guarded by mutex_
    int fetches_ = 0; // guarded by mutex_
};

} // namespace catalogue
