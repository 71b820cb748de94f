// The download queue worked off by the program object over the real parts: zintaro-server's
// resolver on the build's service address, libcurl, Debian's ffmpeg and mencoder, real child
// processes. The windows live on a UI thread of the standard library's; the test reaches them
// through its hand-over, as the workers do.
#include "app/Program.h"
#include "fakes/FakeSeams.h"
#include "platform/linux/CurlDownload.h"
#include "platform/linux/LinuxChildProcesses.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxProgramFiles.h"
#include "ui/StdUiThread.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Names = std::set<std::string>;

// Generous: these only keep a broken run from hanging, they time nothing.
constexpr auto kGuard = 120s;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

int Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + kGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Small clips made once for the whole suite: what the video sites would send.
struct Clips {
    fs::path folder = fs::temp_directory_path() / ("zintaro-clips-" + std::to_string(getpid()));
    bool made = false;
    Clips()
    {
        fs::create_directories(folder);
        const std::vector<std::string> common { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=duration=2:size=128x96:rate=10", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=2", "-shortest" };
        auto flv = common;
        flv.insert(flv.end(),
            { "-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100",
                (folder / "clip.flv").string() });
        auto mp4 = common;
        mp4.insert(mp4.end(), { "-c:v", "mpeg4", "-c:a", "aac", (folder / "clip.mp4").string() });
        made = Run(flv) == 0 && Run(mp4) == 0;
    }
    ~Clips() { fs::remove_all(folder); }
};

// The video files: the clips, and a slow file sent in small pieces, as long as the test wants.
class MediaServer {
public:
    explicit MediaServer(const fs::path& clips)
    {
        server_.set_mount_point("/media", clips.string());
        server_.Get(R"(/slow/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::size_t size = std::stoul(req.matches[1]);
            res.set_content_provider(size, "video/x-flv",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (stopping_) {
                        return false;
                    }
                    std::this_thread::sleep_for(50ms);
                    const std::string piece(std::min<std::size_t>(length, 4096), 'v');
                    (void)offset;
                    return sink.write(piece.data(), piece.size());
                });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~MediaServer()
    {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    std::atomic<bool> stopping_ = false;
    int port_ = 0;
    std::thread thread_;
};

bool PortIsFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// zintaro-server answering the resolver on the build's service address from a mapping file.
class ResolverService {
public:
    ResolverService(const std::string& listen, const fs::path& map)
    {
        std::vector<std::string> args { ZINTARO_SERVER_PROGRAM, "--listen", listen,
            "--resolver-map", map.string() };
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        const int port = std::stoi(listen.substr(listen.rfind(':') + 1));
        ready_ = WaitFor([port] { return !PortIsFree(port); });
    }
    ~ResolverService()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

Names FilesIn(const fs::path& folder)
{
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool ProcessGone(pid_t pid)
{
    if (::kill(pid, 0) != 0) {
        return true;
    }
    // Ended, and waiting for a parent that is not ours to collect it.
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class QueueTest : public testing::Test {
protected:
    static void SetUpTestSuite() { clips_ = new Clips; }
    static void TearDownTestSuite() { delete clips_; }

    void SetUp() override
    {
        ASSERT_TRUE(clips_->made) << "ffmpeg could not make the test clips";
        const std::string listen = std::string(ZINTARO_SERVICE_LISTEN);
        if (!PortIsFree(std::stoi(listen.substr(listen.rfind(':') + 1)))) {
            GTEST_SKIP() << "the build's service address " << listen << " is taken";
        }
        folder_ = fs::temp_directory_path()
            / ("zintaro-queue-" + std::to_string(getpid()) + "-"
                + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        myFiles_ = folder_ / "MyFiles";
        media_ = std::make_unique<MediaServer>(clips_->folder);
        WriteText(folder_ / "map.tsv",
            "http://v.example/a\t" + media_->Url("/media/clip.flv") + "\n"
                + "http://www.youtube.com/watch?v=b\t" + media_->Url("/media/clip.mp4?id=b") + "\n"
                + "http://v.example/c\t" + media_->Url("/media/clip.flv") + "\n"
                + "http://v.example/slow1\t" + media_->Url("/slow/4000000") + "\n"
                + "http://v.example/slow2\t" + media_->Url("/slow/4000000") + "\n");
        resolver_ = std::make_unique<ResolverService>(listen, folder_ / "map.tsv");
        ASSERT_TRUE(resolver_->Ready()) << "zintaro-server did not start";
        OnUi([this] {
            windows_ = std::make_unique<app::Windows>(
                app::Seams { files_, fakes_.clock, fakes_.dialogs, fakes_.metrics, fakes_.shell,
                    fakes_.keys, fakes_.browser, net_, children_, programFiles_, fakes_.autostart,
                    fakes_.associations, fakes_.volume, fakes_.externalBrowser },
                ui_, folder_.string() + "/", std::vector<std::string> {});
            // The start-up's own words about the empty program folder are not this test's.
            fakes_.dialogs.messages.clear();
        });
        ASSERT_TRUE(windows_);
    }
    void TearDown() override
    {
        if (windows_) {
            (void)ui_.Invoke([this] { windows_->Shutdown(); });
            windows_.reset();
        }
        resolver_.reset();
        media_.reset();
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }

    void OnUi(const std::function<void()>& fn) { ASSERT_TRUE(ui_.Invoke(fn)); }
    downloads::TForm6& Queue() { return *windows_->Form6; }
    // Adds an entry with its marks ("MP3", "AVI", "MP4" in any combination), as the player does.
    void Add(const std::string& name, const std::string& page, const Names& marks)
    {
        OnUi([&] {
            downloads::TForm6& q = Queue();
            q.AddEntry(name, "#U" + page);
            const int row = q.FindRow(name);
            q.CheckMP3.SetItem(row, marks.count("MP3") ? "MP3" : " - ");
            q.CheckAVI.SetItem(row, marks.count("AVI") ? "AVI" : " - ");
            q.CheckMP4.SetItem(row, marks.count("MP4") ? "MP4" : " - ");
            q.SaveDownloadList();
        });
    }
    std::string Status(const std::string& name)
    {
        std::string status = "(gone)";
        (void)ui_.Invoke([&] {
            const int row = Queue().FindRow(name);
            if (row >= 0) {
                status = Queue().Statuslist.Item(row);
            }
        });
        return status;
    }
    int Rows()
    {
        int rows = -1;
        (void)ui_.Invoke([&] { rows = Queue().Namelist.Count(); });
        return rows;
    }
    int RunningWorkers()
    {
        int running = -1;
        (void)ui_.Invoke([&] { running = windows_->RunningWorkers(); });
        return running;
    }

    static Clips* clips_;
    ui::StdUiThread ui_;
    fakes::FakeSeams fakes_;
    platform::LinuxFiles files_;
    platform::CurlDownload net_;
    platform::LinuxChildProcesses children_;
    platform::LinuxProgramFiles programFiles_;
    fs::path folder_;
    fs::path myFiles_;
    std::unique_ptr<MediaServer> media_;
    std::unique_ptr<ResolverService> resolver_;
    std::unique_ptr<app::Windows> windows_;
};

Clips* QueueTest::clips_ = nullptr;

TEST_F(QueueTest, ThreeEntriesAreFetchedConvertedAndTakenOffTheQueue)
{
    Add("Alpha", "http://v.example/a", { "MP3" });
    Add("Beta", "http://www.youtube.com/watch?v=b", { "MP3", "MP4" });
    Add("Gamma: c", "http://v.example/c", { "AVI", "MP4" });
    OnUi([this] {
        Queue().ParallelLimit = 2;
        Queue().StartParallelDownloads();
    });
    ASSERT_TRUE(WaitFor([this] { return Rows() == 0; }))
        << Status("Alpha") << Status("Beta") << Status("Gamma: c");
    ASSERT_TRUE(WaitFor([this] { return RunningWorkers() == 0; }));

    EXPECT_EQ(FilesIn(myFiles_),
        (Names { "Alpha.flv", "Alpha.mp3", "Beta.mp3", "Beta.mp4", "Gamma_ c.avi", "Gamma_ c.flv",
            "Gamma_ c.mp4" }));
    for (const std::string& name : FilesIn(myFiles_)) {
        EXPECT_GT(fs::file_size(myFiles_ / name), 1000U) << name;
    }
    EXPECT_EQ(ReadText(myFiles_ / "Beta.mp4"), ReadText(clips_->folder / "clip.mp4"))
        << "a marked .mp4 is kept as it came";
    EXPECT_EQ(ReadText(folder_ / "GetFileList.tdl"), "");
    for (const std::string& name : FilesIn(folder_)) {
        EXPECT_FALSE(name.ends_with(".tdi")) << name;
    }
    OnUi([this] { EXPECT_EQ(fakes_.dialogs.messages, std::vector<std::string> {}); });
}

TEST_F(QueueTest, AStopDuringASlowTransferDeletesThePartialFileAndLeavesTheEntryQueued)
{
    Add("Slow", "http://v.example/slow1", { "MP3" });
    OnUi([this] { Queue().StartParallelDownloads(); });
    ASSERT_TRUE(WaitFor([this] { return Status("Slow").starts_with(" Download: "); }));
    ASSERT_FALSE(FilesIn(myFiles_).empty()) << "the transfer writes its part file";

    OnUi([this] { Queue().StartOrStop(Queue().FindRow("Slow")); });
    ASSERT_TRUE(WaitFor([this] { return RunningWorkers() == 0; }));
    EXPECT_EQ(Status("Slow"), " In Queue...");
    EXPECT_EQ(FilesIn(myFiles_), Names {});
    EXPECT_EQ(ReadText(folder_ / "GetFileList.tdl"), "0Slow\r\n#Uhttp://v.example/slow1\r\n");
}

TEST_F(QueueTest, ClosingDuringTwoTransfersAndAConversionEndsThemAllAndKeepsTheQueue)
{
    // A converter that takes its time and starts a program of its own, as converters do.
    const fs::path pids = folder_ / "converter.pids";
    WriteText(folder_ / "FFMPEG.exe",
        "#!/bin/sh\necho $$ > '" + pids.string() + "'\nsleep 600 &\necho $! >> '" + pids.string()
            + "'\nwait\n");
    fs::permissions(folder_ / "FFMPEG.exe", fs::perms::owner_all);
    Add("Conv", "http://v.example/a", { "MP3" });
    Add("Slow 1", "http://v.example/slow1", {});
    Add("Slow 2", "http://v.example/slow2", {});
    OnUi([this] {
        Queue().ParallelLimit = 3;
        Queue().StartParallelDownloads();
    });
    std::vector<pid_t> converter;
    ASSERT_TRUE(WaitFor([&] {
        std::istringstream lines(ReadText(pids));
        converter.clear();
        for (pid_t pid = 0; lines >> pid;) {
            converter.push_back(pid);
        }
        return converter.size() == 2 && Status("Slow 1").starts_with(" Download: ")
            && Status("Slow 2").starts_with(" Download: ");
    }));
    EXPECT_EQ(Status("Conv"), " Converting...");

    OnUi([this] { windows_->Shutdown(); });

    for (const pid_t pid : converter) {
        EXPECT_TRUE(ProcessGone(pid)) << "converter process " << pid << " is left";
    }
    EXPECT_EQ(FilesIn(myFiles_), Names {}) << "no partial file, no half-converted one";
    EXPECT_EQ(ReadText(folder_ / "GetFileList.tdl"),
        "0Conv\r\n#Uhttp://v.example/a\r\n0Slow 1\r\n#Uhttp://v.example/slow1\r\n"
        "0Slow 2\r\n#Uhttp://v.example/slow2\r\n");
}

} // namespace
