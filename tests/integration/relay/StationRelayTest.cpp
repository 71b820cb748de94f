// The station relay as the player meets it: the real loopback server and libcurl fetching the
// test station (icy_server.py), and libcurl standing in for the page's media element.
#include "catalogue/StationRelay.h"
#include "platform/UiThread.h"
#include "platform/linux/HttpRelay.h"
#include "platform/linux/LinuxFileWriter.h"
#include "platform/linux/LinuxFiles.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Hands over at once on the caller's thread (the relay's), under a lock, as the tests read
// what the hand-overs did from their own thread.
class LockedUiThread final : public platform::UiThread {
public:
    bool Invoke(std::function<void()> fn) override
    {
        const std::lock_guard lock(mutex);
        fn();
        return true;
    }
    void ProcessMessages() override { }
    void RefuseHandOvers() override { }
    std::mutex mutex;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Waits up to ten seconds for done(); no test asserts how long anything takes.
bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 400; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
}

// The test station, on a port of its own, ended with the test.
class Station {
public:
    explicit Station(const fs::path& folder)
        : log_(folder / "station.log")
    {
        ffmpegOk_ = std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i "
                                 "sine=frequency=440:duration=5 -c:a libmp3lame -b:a 128k '"
                        + (folder / "sound.mp3").string() + "'")
                                    .c_str())
            == 0;
        fs::create_directory(folder / "sent");
        const std::string command = "exec python3 '" + std::string(ZINTARO_ICY_SERVER) + "' '"
            + (folder / "sound.mp3").string() + "' '" + (folder / "sent").string() + "' > '"
            + log_.string() + "' 2>&1";
        const char* argv[] = { "sh", "-c", command.c_str(), nullptr };
        posix_spawnp(&pid_, "sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        Eventually([this] { return Port() != 0; });
        sound_ = ReadFile(folder / "sound.mp3");
    }
    ~Station()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const
    {
        int port = 0;
        const std::string log = ReadFile(log_);
        std::sscanf(log.c_str(), "listening on 127.0.0.1:%d", &port);
        return port;
    }
    std::string Address(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }
    // How often the log holds "WHAT PATH".
    int Count(const std::string& what, const std::string& path) const
    {
        const std::string log = ReadFile(log_);
        const std::string line = what + " " + path + "\n";
        int count = 0;
        for (std::size_t at = log.find(line); at != std::string::npos;
             at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }
    const std::string& Sound() const { return sound_; }
    bool Ready() const { return ffmpegOk_ && Port() != 0; }

private:
    fs::path log_;
    pid_t pid_ = 0;
    bool ffmpegOk_ = false;
    std::string sound_;
};

// A GET as the media element makes it, on a thread of its own, until `limit` bytes came or
// the answer ended.
class Player {
public:
    Player(std::string address, std::size_t limit, std::string host = {})
        : address_(std::move(address))
        , limit_(limit)
        , host_(std::move(host))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~Player() { Wait(); }
    void Wait()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    std::string body;
    long status = 0;
    std::string contentType;
    std::atomic<bool> stop = false;

private:
    static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* player = static_cast<Player*>(self);
        player->body.append(data, size * count);
        return player->body.size() >= player->limit_ || player->stop ? 0 : size * count;
    }
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Player*>(self)->stop ? 1 : 0;
    }
    void Run()
    {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, address_.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Player::OnData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Player::OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_slist* headers = nullptr;
        if (!host_.empty()) {
            headers = curl_slist_append(headers, ("Host: " + host_).c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        }
        curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        contentType = type != nullptr ? type : "";
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    std::string address_;
    std::size_t limit_;
    std::string host_;
    std::thread thread_;
};

// A page of a generated playlist entry: its one embed plays the address.
std::string PageOf(const std::string& address)
{
    return "<html><body><embed src=\"" + address + "\" type=\"application/x-mplayer2\"></body>";
}

const std::string kToken = "0123456789abcdef0123456789abcdef";

class StationRelayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(station.Ready()) << "no python3 or ffmpeg for the test station";
        ASSERT_TRUE(relay.Start().ok());
        fs::create_directory(songs);
    }
    void TearDown() override
    {
        relay.Stop();
        fs::remove_all(folder);
    }
    // The relay's address of a source of the load.
    std::string Relayed(const std::string& token, const std::string& source)
    {
        char* escaped = curl_easy_escape(nullptr, source.c_str(), static_cast<int>(source.size()));
        std::string address = relay.BaseAddress() + "/" + token + "/?" + escaped;
        curl_free(escaped);
        return address;
    }
    void Open(const std::string& path)
    {
        relay.Open(kToken, PageOf(station.Address(path)), [this] { ++titleChanges; });
    }
    // The stream is the station's sound looped, cut anywhere: the body is a stretch of it.
    bool IsStationSound(const std::string& body) const
    {
        const std::string looped = station.Sound() + station.Sound() + station.Sound();
        return !body.empty() && looped.find(body.substr(0, 64 * 1024)) != std::string::npos;
    }

    fs::path folder = [] {
        char name[] = "/tmp/zintaro-relay-XXXXXX";
        return fs::path(mkdtemp(name));
    }();
    fs::path songs = folder / "MyFiles";
    Station station { folder };
    platform::HttpRelay io;
    LockedUiThread ui;
    platform::LinuxFiles files;
    platform::LinuxFileWriter writer;
    catalogue::StationRelay relay { io, ui, files, writer, songs.string() + "/" };
    std::atomic<int> titleChanges = 0;
};

// The sound comes on as the station sent it, without its metadata, with its type; the titles
// come out. Redirects are followed; "ICY 200 OK" is an answer like HTTP's; a block of a bad
// length is dropped and the stream goes on; Latin-1 titles arrive as UTF-8.
struct StationCase {
    const char* path;
    const char* firstTitle; // "" for a station without titles
};
class StationKinds : public StationRelayTest, public testing::WithParamInterface<StationCase> { };

TEST_P(StationKinds, PassTheSoundAndTakeTheTitlesOut)
{
    const StationCase& kind = GetParam();
    Open(kind.path);
    Player player(Relayed(kToken, station.Address(kind.path)), 60000);
    player.Wait();
    EXPECT_EQ(player.status, 200);
    EXPECT_EQ(player.contentType, "audio/mpeg");
    ASSERT_GE(player.body.size(), 60000u);
    EXPECT_TRUE(IsStationSound(player.body)) << "the sound came changed";
    EXPECT_EQ(relay.Title(kToken), kind.firstTitle);
    EXPECT_EQ(titleChanges > 0, std::string(kind.firstTitle) != "");
}

INSTANTIATE_TEST_SUITE_P(Stations, StationKinds,
    testing::Values(StationCase { "/icy", "Alpha Artist - First Song" },
        StationCase { "/shoutcast", "Alpha Artist - First Song" },
        StationCase { "/redirect", "Alpha Artist - First Song" },
        StationCase { "/bad", "Alpha Artist - First Song" },
        StationCase { "/latin1",
            "Mot\xc3\xb6rhead - Ace of Sp\xc3\xa4"
            "des" },
        StationCase { "/plain", "" }),
    [](const testing::TestParamInfo<StationCase>& param) {
        return std::string(param.param.path + 1);
    });

// Only what a page load was given, under its token, from the loopback name it was handed.
TEST_F(StationRelayTest, ServesNothingItDidNotHandOut)
{
    Open("/icy");
    const std::string source = station.Address("/icy");
    const std::string host = relay.BaseAddress().substr(std::string("http://").size());
    struct Refused {
        std::string address;
        std::string host;
        long status;
    };
    const std::vector<Refused> cases {
        { Relayed("ffffffffffffffffffffffffffffffff", source), "", 404 },
        { Relayed(kToken, station.Address("/plain")), "", 404 },
        { Relayed(kToken, "file:///etc/passwd"), "", 404 },
        { relay.BaseAddress() + "/" + kToken + "/", "", 404 },
        { Relayed(kToken, source), "rebound.example:" + host.substr(host.find(':') + 1), 403 },
    };
    for (const Refused& refused : cases) {
        Player player(refused.address, 1000, refused.host);
        player.Wait();
        EXPECT_EQ(player.status, refused.status) << refused.address << " " << refused.host;
    }
    relay.Close(kToken);
    Player closed(Relayed(kToken, source), 1000);
    closed.Wait();
    EXPECT_EQ(closed.status, 404);
    EXPECT_EQ(station.Count("connect", "/icy"), 0);
}

// A closed load ends its fetch even while the station is silent; the player asking again
// ends the fetch before first: never two connections to the station for one load.
TEST_F(StationRelayTest, HoldsOneConnectionPerLoadAndEndsItWhenClosed)
{
    Open("/stall");
    Player first(Relayed(kToken, station.Address("/stall")), 1 << 30);
    ASSERT_TRUE(Eventually([this] { return relay.Title(kToken) == "Beta Band - Second Song"; }));
    Player second(Relayed(kToken, station.Address("/stall")), 1 << 30);
    ASSERT_TRUE(Eventually([this] { return station.Count("connect", "/stall") == 2; }));
    // A fetch counts until its connection is closed, and the second began only after.
    EXPECT_EQ(relay.Fetches(), 1);
    EXPECT_TRUE(Eventually([this] { return station.Count("close", "/stall") == 1; }));
    first.Wait();
    // The station has fallen silent: only the program's closing ends the fetch now.
    relay.Close(kToken);
    EXPECT_TRUE(Eventually([this] { return relay.Fetches() == 0; }));
    EXPECT_TRUE(Eventually([this] { return station.Count("close", "/stall") == 2; }));
    second.stop = true;
}

// With saving on, each song received whole is kept as the station sent it; the song running
// when the stream began and the one cut off at its end are not.
TEST_F(StationRelayTest, KeepsEverySongReceivedWholeByteForByte)
{
    std::vector<std::string> kept;
    relay.OnSongKept = [&kept](const std::string& path) { kept.push_back(path); };
    relay.SetSaving(true);
    Open("/icy");
    // The first title, the next two changes and a part of the song after them.
    Player player(Relayed(kToken, station.Address("/icy")), 8000 * 25);
    player.Wait();
    relay.Close(kToken);
    ASSERT_TRUE(Eventually([this] { return relay.Fetches() == 0; }));
    const std::lock_guard lock(ui.mutex);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::path(kept[0]).filename(), "Beta Band - Second Song.mp3");
    EXPECT_EQ(ReadFile(kept[0]), ReadFile(folder / "sent" / "1.mp3"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(songs)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string> { "Beta Band - Second Song.mp3" });
}

} // namespace
