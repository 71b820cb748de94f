#include "platform/linux/HttpRelay.h"

#include "platform/linux/CurlWeb.h"

#include <curl/curl.h>
#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// A wait of the fetch between two looks at the player, the program and the server.
constexpr int kPollMs = 200;
constexpr long kConnectTimeoutS = 15;
// A station silent for this long is gone.
constexpr long kStallTimeS = 30;
constexpr long kMaxRedirects = 5;
// The player stops reading while its buffer is full; that is no reason to end the stream.
constexpr time_t kWriteTimeoutS = 60;
// Streams playing at once, each holding one of the server's threads while it plays.
constexpr std::size_t kThreads = 8;

bool IsPrefixIgnoringCase(std::string_view text, std::string_view prefix)
{
    // The size test comes first because a string_view has no terminator for strncasecmp to stop
    // at.
    return text.size() >= prefix.size()
        && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view HeaderValue(std::string_view line, std::string_view name)
{
    // The colon must follow the name directly, so "content-type-x: a" is no match for
    // "content-type"; the size test keeps that index inside the line.
    if (!IsPrefixIgnoringCase(line, name) || line.size() <= name.size()
        || line[name.size()] != ':') {
        return {};
    }
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    // curl passes a header line with its line ending: "icy-metaint: 16000\r\n" gives "16000".
    while (
        !value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
        value.remove_suffix(1);
    }
    return value;
}

// One fetch of a station, on the request's thread. curl's callbacks hand the headers and the
// bytes to the program's station object; the sound waits in pending_ for the player.
class Fetch {
public:
    Fetch(std::string address, const std::string& userAgent,
        std::unique_ptr<RelayedStation> station, const std::atomic<bool>& stopping)
        : station_(std::move(station))
        , stopping_(stopping)
        , address_(std::move(address))
    {
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        // WaitForAnswer reports the missing handle as Failed, and the destructor frees whichever
        // one was made.
        if (easy_ == nullptr || multi_ == nullptr) {
            return;
        }
        curl_easy_setopt(easy_, CURLOPT_URL, address_.c_str());
        KeepToTheWeb(easy_, kMaxRedirects);
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, kStallTimeS);
        curl_easy_setopt(
            easy_, CURLOPT_USERAGENT, userAgent.empty() ? "Zintaro" : userAgent.c_str());
        // Asks the station to mix titles into the sound; its icy-metaint header then says how many
        // bytes of sound lie between them. curl doesn't copy the list, so it is kept until the
        // destructor.
        headers_ = curl_slist_append(headers_, "Icy-MetaData: 1");
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        // SHOUTcast's servers answer with this status line instead of HTTP's.
        aliases_ = curl_slist_append(aliases_, "ICY 200 OK");
        curl_easy_setopt(easy_, CURLOPT_HTTP200ALIASES, aliases_);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Fetch::OnHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Fetch::OnData);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_multi_add_handle(multi_, easy_);
    }

    ~Fetch()
    {
        // The order matters: the easy handle leaves the multi handle before either is cleaned up,
        // and the lists go last because the easy handle points to them. Ended is called even when
        // no transfer could be set up, so station_ must not be null.
        if (multi_ != nullptr && easy_ != nullptr) {
            curl_multi_remove_handle(multi_, easy_);
        }
        if (easy_ != nullptr) {
            curl_easy_cleanup(easy_);
        }
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
        }
        curl_slist_free_all(headers_);
        curl_slist_free_all(aliases_);
        station_->Ended();
    }

    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;

    bool GivenUp() const { return stopping_ || station_->Abandoned(); }

    enum class Outcome { Relay, Redirect, Failed };
    // Runs the transfer until the station's answer is in.
    Outcome WaitForAnswer()
    {
        if (easy_ == nullptr || multi_ == nullptr) {
            return Outcome::Failed;
        }
        while (!answered_ && !finished_ && !GivenUp()) {
            Step();
        }
        // A transfer that ended or was given up before a final answer counts as failed too. An
        // answered station that declined the relay becomes a redirect.
        if (!answered_ || failedStatus_) {
            return Outcome::Failed;
        }
        return relayed_ ? Outcome::Relay : Outcome::Redirect;
    }

    const std::string& ContentType() const { return answer_.contentType; }
    const std::string& FinalAddress() const { return answer_.finalAddress; }

    // Hands the sound that came on to the player, waiting for some a short while; false once
    // the stream is over for the player.
    bool Pump(httplib::DataSink& sink)
    {
        // Sound that came in together with the headers is already in pending_ and goes out first.
        // curl is not driven again until the player has taken what is waiting, so a slow player
        // slows the fetch.
        if (pending_.empty() && !finished_ && !GivenUp()) {
            Step();
        }
        if (!pending_.empty()) {
            const bool written = sink.write(pending_.data(), pending_.size());
            pending_.clear();
            if (!written) {
                return false;
            }
        }
        if (GivenUp()) {
            return false;
        }
        // Reached after the last bytes were written, so the stream ends without losing them. A
        // round with no sound also returns true, and httplib calls again.
        if (finished_) {
            sink.done();
        }
        return true;
    }

private:
    void Step()
    {
        int running = 0;
        curl_multi_perform(multi_, &running);
        if (running == 0) {
            finished_ = true;
            return;
        }
        // Returns early on socket activity and otherwise after kPollMs, which lets the callers
        // look at GivenUp again. No running transfer means finished, whether it completed, stalled
        // or was aborted by a callback.
        curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
        curl_multi_perform(multi_, &running);
        finished_ = running == 0;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self)
    {
        static_cast<Fetch*>(self)->Header(std::string_view(data, size * count));
        return size * count;
    }

    void Header(std::string_view line)
    {
        if (line.starts_with("HTTP/") || line.starts_with("ICY ")) {
            answer_ = {}; // a new answer, after a redirect
            return;
        }
        if (line != "\r\n" && line != "\n") {
            if (const std::string_view type = HeaderValue(line, "content-type"); !type.empty()) {
                answer_.contentType = type;
            }
            if (const std::string_view interval = HeaderValue(line, "icy-metaint");
                !interval.empty()) {
                // The copy gives strtoul the terminator a view lacks; text that is no number
                // yields 0.
                answer_.metaInterval = std::strtoul(std::string(interval).c_str(), nullptr, 10);
            }
            if (IsPrefixIgnoringCase(line, "icy-")) {
                answer_.icyHeaders = true;
            }
            return;
        }
        // The blank line closes a header block. A 302 leaves answered_ false, and the next status
        // line clears answer_; a 3xx that leads nowhere ends the transfer unanswered, which
        // WaitForAnswer reports as Failed.
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) {
            return; // curl follows it
        }
        answered_ = true;
        if (status < 200 || status > 299) {
            failedStatus_ = true;
            return;
        }
        char* effective = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
        // Set before Answered, which receives it; the redirect to the player uses it as well. The
        // text belongs to curl, so it is copied.
        answer_.finalAddress = effective != nullptr ? effective : address_;
        relayed_ = station_->Answered(answer_);
    }

    static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* fetch = static_cast<Fetch*>(self);
        if (!fetch->relayed_ || fetch->GivenUp()) {
            return 0; // ends the transfer
        }
        fetch->station_->Received(std::string_view(data, size * count), fetch->pending_);
        // Reports the whole chunk as taken, whatever Received puts into pending_; any other count
        // would make curl abort.
        return size * count;
    }

    std::unique_ptr<RelayedStation> station_;
    // Belongs to the HttpRelay, which must outlive this fetch; Stop joins the listener before the
    // server goes.
    const std::atomic<bool>& stopping_;
    std::string address_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headers_ = nullptr;
    curl_slist* aliases_ = nullptr;
    StationAnswer answer_;
    bool answered_ = false;
    bool failedStatus_ = false;
    bool relayed_ = false;
    bool finished_ = false;
    std::string pending_;
};

// The request target's query, percent-decoded; "" without one.
std::string DecodedQuery(const std::string& target)
{
    const std::size_t mark = target.find('?');
    if (mark == std::string::npos) {
        return {};
    }
    // The query is decoded as one string and "+" stays as it is: "/x?a%20b+c" gives "a b+c".
    return httplib::detail::decode_url(target.substr(mark + 1), false);
}

} // namespace

HttpRelay::HttpRelay() = default;

HttpRelay::~HttpRelay()
{
    Stop();
}

Result HttpRelay::Start(RelayRoutes& routes)
{
    // A second Start while running succeeds without taking the new routes. The handler keeps a
    // reference to the first ones, so they must live until Stop.
    if (server_ != nullptr) {
        return {};
    }
    if (!CurlReady()) {
        return Result::Failure("libcurl could not be initialised");
    }
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server->set_write_timeout(kWriteTimeoutS, 0);
    // One request per connection, so a thread is not held by an idle connection after its answer.
    server->set_keep_alive_max_count(1);
    server->Get(
        R"(/.*)", [this, &routes](const httplib::Request& request, httplib::Response& response) {
            // A page of some web site that had its name point at this machine gets nothing.
            if (request.get_header_value("Host") != host_) {
                // The port is part of the comparison, so "localhost" with the right port is
                // refused too.
                response.status = 403;
                return;
            }
            std::optional<RelayRoutes::Route> route
                = routes.Find(request.path, DecodedQuery(request.target));
            if (!route) {
                response.status = 404;
                return;
            }
            // Shared because httplib keeps the callbacks in copyable std::function objects, while
            // a Fetch can't be copied.
            auto fetch = std::make_shared<Fetch>(std::move(route->address),
                request.get_header_value("User-Agent"), std::move(route->station), stopping_);
            switch (fetch->WaitForAnswer()) {
            case Fetch::Outcome::Failed:
                response.status = 502;
                return;
            case Fetch::Outcome::Redirect:
                response.set_redirect(fetch->FinalAddress(), 307);
                return;
            case Fetch::Outcome::Relay:
                break;
            }
            response.status = 200;
            response.set_header("Cache-Control", "no-store");
            const std::string type
                = fetch->ContentType().empty() ? "application/octet-stream" : fetch->ContentType();
            // Both callbacks hold the fetch; when the last one lets go, its destructor ends the
            // transfer and tells the station.
            response.set_content_provider(
                type, [fetch](std::size_t, httplib::DataSink& sink) { return fetch->Pump(sink); },
                [fetch](bool) mutable { fetch.reset(); });
        });
    const int port = server->bind_to_any_port("127.0.0.1");
    if (port < 0) {
        return Result::Failure(std::strerror(errno));
    }
    host_ = "127.0.0.1:" + std::to_string(port);
    base_ = "http://" + host_;
    server_ = std::move(server);
    // An earlier Stop leaves this true, which would make new fetches give up at once.
    stopping_ = false;
    listener_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    return {};
}

void HttpRelay::Stop()
{
    if (server_ == nullptr) {
        return;
    }
    // Set before the join, which waits for the running requests: their loops see the flag and
    // leave. The server is destroyed only after the join, because the listener thread uses it
    // through a plain pointer.
    stopping_ = true;
    server_->stop();
    if (listener_.joinable()) {
        listener_.join();
    }
    server_.reset();
    base_.clear();
}

} // namespace platform
