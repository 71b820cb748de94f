/*
 * Passes a station's sound to the local player and takes the song titles out of the stream on the
 * way. Open registers a load under its token, Find answers the player's request for it with a
 * Fetch, and the Fetch splits what arrives into sound, which goes on to the player and the
 * recorder, and titles, which go to the load. Loads, sessions and the fetch count are guarded by
 * mutex_, and callbacks go through the UI thread object after that mutex is released. Until Start
 * succeeds, BaseAddress is empty and Stop does nothing.
 */
#include "catalogue/StationRelay.h"

#include "catalogue/IcyMetadata.h"
#include "catalogue/SongRecorder.h"
#include "platform/UiThread.h"

#include <chrono>
#include <optional>
#include <utility>

namespace catalogue {
namespace {

// How long a new request of a load waits for the load's fetch before to end: it sees its
// abandonment within a quarter of a second.
constexpr auto kEndWait = std::chrono::seconds(2);

} // namespace

// One fetch of a load's station, on the relay's thread for it. The relay knows it by pointer
// while it runs, under the relay's mutex; it goes after Ended.
class StationRelay::Fetch final : public platform::RelayedStation, private icy::Splitter::Sink {
public:
    Fetch(StationRelay& relay, std::string token)
        : relay_(relay)
        , token_(std::move(token))
    {
    }

    const std::string& Token() const { return token_; }
    void Abandon() { abandoned_ = true; }

    bool Answered(const platform::StationAnswer& answer) override
    {
        if (!icy::IsSoundAnswer(answer.contentType, answer.icyHeaders)) {
            return false;
        }
        // Received uses the splitter without a check, so it may be called only after this method
        // has returned true.
        splitter_.emplace(answer.metaInterval);
        const std::string extension = icy::SongExtension(answer.contentType);
        // Songs are cut at title changes, so without metadata there is nothing to cut by and no
        // recorder is made.
        if (answer.metaInterval > 0 && !extension.empty()) {
            recorder_.emplace(relay_.files_, relay_.writer_, relay_.songFolder_, extension);
        }
        return true;
    }

    void Received(std::string_view bytes, std::string& sound) override
    {
        // Feed calls Sound and Metadata back before it returns; the pointer to the caller's string
        // is valid just for that time and is cleared afterwards.
        sound_ = &sound;
        splitter_->Feed(bytes, *this);
        sound_ = nullptr;
    }

    void Ended() override
    {
        // The cut-off song is dropped before the relay is told, because telling it lets a waiting
        // Find start the load's next fetch.
        if (recorder_) {
            recorder_->Ended();
        }
        relay_.Ended(*this);
    }

    bool Abandoned() const override { return abandoned_; }

private:
    void Sound(std::string_view bytes) override
    {
        // The player's bytes are appended before recording is tried, so a failed write costs the
        // song file but not the sound.
        sound_->append(bytes);
        if (recorder_) {
            Saved(recorder_->Sound(bytes, relay_.saving_));
        }
    }

    void Metadata(std::string_view block) override
    {
        const std::optional<std::string> title = icy::StreamTitle(block);
        // titled_ tells "no title yet" from an empty title: a first title of "" still counts as
        // new.
        if (!title || (titled_ && *title == title_)) {
            return;
        }
        titled_ = true;
        title_ = *title;
        if (recorder_) {
            // This must be a copy: LastKept returns a reference to the string that TitleChanged
            // overwrites when it keeps a song, and the comparison would then find no difference.
            const std::string before = recorder_->LastKept();
            Saved(recorder_->TitleChanged(title_, relay_.saving_));
            if (recorder_->LastKept() != before) {
                relay_.SongKept(recorder_->LastKept());
            }
        }
        relay_.Titled(*this, title_);
    }

    void Saved(const platform::Result& result)
    {
        // A failure switches saving off for the whole relay. The exchange lets only the call that
        // found it on report the error, so several failing fetches give one message.
        if (!result && relay_.saving_.exchange(false)) {
            relay_.SaveFailed(result.error());
        }
    }

    StationRelay& relay_;
    const std::string token_;
    // Set from outside the fetch's own thread while that thread polls it, hence atomic. Setting it
    // stops nothing by itself; the fetch runs on until it looks.
    std::atomic<bool> abandoned_ = false;
    std::optional<icy::Splitter> splitter_;
    std::optional<SongRecorder> recorder_;
    bool titled_ = false;
    std::string title_;
    std::string* sound_ = nullptr;
};

StationRelay::StationRelay(platform::LoopbackRelay& io, platform::UiThread& ui,
    platform::Files& files, platform::FileWriter& writer, std::string songFolder)
    : io_(io)
    , ui_(ui)
    , files_(files)
    , writer_(writer)
    , songFolder_(std::move(songFolder))
    , sessions_("")
{
}

StationRelay::~StationRelay()
{
    Stop();
}

platform::Result StationRelay::Start()
{
    platform::Result started = io_.Start(*this);
    started_ = started.ok();
    return started;
}

std::string StationRelay::BaseAddress() const
{
    return started_ ? io_.BaseAddress() : std::string();
}

void StationRelay::Stop()
{
    if (!started_) {
        return;
    }
    started_ = false;
    {
        // The lock ends before io_.Stop, since a fetch that finishes meanwhile needs the mutex in
        // Ended.
        const std::lock_guard lock(mutex_);
        for (auto& [token, load] : loads_) {
            if (load.fetch != nullptr) {
                load.fetch->Abandon();
            }
        }
    }
    io_.Stop();
}

void StationRelay::Open(
    const std::string& token, const std::string& pageText, std::function<void()> titleChanged)
{
    const std::lock_guard lock(mutex_);
    sessions_.Open(token, relay::PageSources(pageText));
    // A token opened again keeps its existing entry, with title and running fetch; only the
    // callback is replaced.
    Load& load = loads_[token];
    load.titleChanged = std::move(titleChanged);
}

void StationRelay::Close(const std::string& token)
{
    const std::lock_guard lock(mutex_);
    sessions_.Close(token);
    const auto found = loads_.find(token);
    if (found == loads_.end()) {
        return;
    }
    if (found->second.fetch != nullptr) {
        found->second.fetch->Abandon();
    }
    // The fetch may outlive its load: Titled and Ended look the token up again and accept that it
    // is gone.
    loads_.erase(found);
}

std::string StationRelay::Title(const std::string& token) const
{
    const std::lock_guard lock(mutex_);
    const auto found = loads_.find(token);
    return found == loads_.end() ? std::string() : found->second.title;
}

int StationRelay::Fetches() const
{
    const std::lock_guard lock(mutex_);
    return fetches_;
}

std::optional<platform::RelayRoutes::Route> StationRelay::Find(
    std::string_view path, std::string_view query)
{
    // "/TOKEN/" with the source as the query.
    if (!path.starts_with('/') || !path.ends_with('/') || path.size() < 3) {
        return std::nullopt;
    }
    const std::string token(path.substr(1, path.size() - 2));
    std::unique_lock lock(mutex_);
    const std::optional<relay::Request> request = sessions_.Find(token, "/", query);
    if (!request || request->kind != relay::Request::Kind::Fetch) {
        return std::nullopt;
    }
    // One connection to the station per load: the player asking again (a reload, a seek)
    // ends the fetch before first.
    const auto endedBefore = [this, &token] {
        const auto found = loads_.find(token);
        return found == loads_.end() || found->second.fetch == nullptr;
    };
    if (!endedBefore()) {
        loads_.find(token)->second.fetch->Abandon();
        // Waiting releases the mutex, which the old fetch needs to sign off in Ended. If it has
        // not done so in time, this request gets no route.
        if (!fetchEnded_.wait_for(lock, kEndWait, endedBefore)) {
            return std::nullopt;
        }
    }
    const auto found = loads_.find(token);
    if (found == loads_.end()) {
        return std::nullopt; // closed meanwhile
    }
    auto fetch = std::make_unique<Fetch>(*this, token);
    // The load keeps a bare pointer while the route takes ownership, so Ended has to clear it
    // before the fetch is destroyed.
    found->second.fetch = fetch.get();
    ++fetches_;
    return Route { icy::RequestAddress(request->address), std::move(fetch) };
}

void StationRelay::Titled(const Fetch& fetch, const std::string& title)
{
    std::function<void()> changed;
    {
        const std::lock_guard lock(mutex_);
        const auto found = loads_.find(fetch.Token());
        // A fetch whose load was closed, or whose token now belongs to another fetch, must not
        // change the title.
        if (found == loads_.end() || found->second.fetch != &fetch) {
            return;
        }
        found->second.title = title;
        changed = found->second.titleChanged;
    }
    // Called without the lock, as a callback that reads Title takes the same mutex.
    if (changed) {
        static_cast<void>(ui_.Invoke(changed));
    }
}

void StationRelay::SaveFailed(const std::string& error)
{
    static_cast<void>(ui_.Invoke([this, error] {
        if (OnSavingFailed) {
            OnSavingFailed(error);
        }
    }));
}

void StationRelay::SongKept(const std::string& path)
{
    static_cast<void>(ui_.Invoke([this, path] {
        if (OnSongKept) {
            OnSongKept(path);
        }
    }));
}

void StationRelay::Ended(const Fetch& fetch)
{
    {
        const std::lock_guard lock(mutex_);
        --fetches_;
        const auto found = loads_.find(fetch.Token());
        // The pointer is compared so that a late fetch of a closed and reopened token does not
        // clear its successor's entry.
        if (found != loads_.end() && found->second.fetch == &fetch) {
            found->second.fetch = nullptr;
        }
    }
    // Requests of different loads wait on this one condition, so all are woken and each checks its
    // own token.
    fetchEnded_.notify_all();
}

} // namespace catalogue
