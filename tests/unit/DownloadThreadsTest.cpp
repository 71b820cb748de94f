// The download workers on threads of their own, with a UI thread of the standard library's:
// what the thread sanitizer looks at. Each test checks a property that only threads can break:
// one converter at a time, never two transfers of one entry, and shutdown while all of it runs.
#include "base/LanguageLines.h"
#include "downloads/Process.h"
#include "downloads/mVideoSource.h"
#include "fakes/FakeSeams.h"
#include "ui/StdUiThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using downloads::TForm6;

constexpr const char* kFolder = "/prog/";
constexpr const char* kResolver = "http://resolver.test";

// The fake files, safe to share between the workers and the UI thread.
class LockedFiles final : public platform::Files {
    template <class Fn> auto Locked(Fn fn)
    {
        const std::lock_guard lock(mutex_);
        return fn();
    }
    std::mutex mutex_;
    fakes::FakeFiles files;

public:
    platform::FileRead ReadAll(const std::string& path) override
    {
        return Locked([&] { return files.ReadAll(path); });
    }
    std::string WriteAtomically(const std::string& path, const std::string& data) override
    {
        return Locked([&] { return files.WriteAtomically(path, data); });
    }
    void RemoveWriteLeftovers(const std::string& path) override
    {
        Locked([&] { files.RemoveWriteLeftovers(path); });
    }
    bool FileExists(const std::string& path) override
    {
        return Locked([&] { return files.FileExists(path); });
    }
    std::string MoveFile(const std::string& from, const std::string& to) override
    {
        return Locked([&] { return files.MoveFile(from, to); });
    }
    bool RemoveFile(const std::string& path) override
    {
        return Locked([&] { return files.RemoveFile(path); });
    }
    bool DirectoryExists(const std::string& path) override
    {
        return Locked([&] { return files.DirectoryExists(path); });
    }
    std::string CreateDirectories(const std::string& path) override
    {
        return Locked([&] { return files.CreateDirectories(path); });
    }
    std::vector<std::string> FileNames(const std::string& folder) override
    {
        return Locked([&] { return files.FileNames(folder); });
    }
    void Put(const std::string& path, const std::string& data)
    {
        Locked([&] { files.files[path] = data; });
    }
};

// Starts each worker on a thread of its own; joins them all on request.
class ThreadHost final : public downloads::WorkerHost {
public:
    ~ThreadHost() override { JoinAll(); }
    bool StartWorker(std::function<void(std::stop_token)> body) override
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        threads_.emplace_back(std::move(body));
        return true;
    }
    int AddChildProcess(std::function<void()>) override { return 1; }
    void ChildProcessReaped(int) override { }
    void JoinAll()
    {
        std::vector<std::jthread> threads;
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
            threads.swap(threads_);
        }
        for (auto& thread : threads) {
            thread.request_stop();
        }
        threads.clear();
    }

private:
    std::mutex mutex_;
    bool closed_ = false;
    std::vector<std::jthread> threads_;
};

class SharedPause final : public downloads::Pause {
public:
    void Wait(std::chrono::milliseconds, std::stop_token) override
    {
        std::this_thread::sleep_for(1ms);
    }
};

// Converters that take a few looks to end, counting how many run at once. Each writes its
// output (the last argument, or the one after "-o") as it starts.
class CountingChildren final : public platform::ChildProcesses {
public:
    explicit CountingChildren(LockedFiles& files)
        : files_(files)
    {
    }
    platform::StartedChild Start(
        const std::string&, const std::vector<std::string>& arguments) override
    {
        const auto o = std::find(arguments.begin(), arguments.end(), "-o");
        files_.Put(o != arguments.end() && o + 1 != arguments.end() ? *(o + 1) : arguments.back(),
            "converted");
        struct Child final : platform::ChildProcess {
            CountingChildren& owner;
            int looksLeft = 3;
            std::atomic<bool> killed = false;
            bool counted = true;
            explicit Child(CountingChildren& o)
                : owner(o)
            {
                const int now = ++owner.running;
                int seen = owner.mostAtOnce;
                while (now > seen && !owner.mostAtOnce.compare_exchange_weak(seen, now)) { }
            }
            bool HasEnded() override { return killed || --looksLeft <= 0; }
            void Kill() override { killed = true; }
            platform::ChildEnd Reap() override
            {
                if (counted) {
                    counted = false;
                    --owner.running;
                }
                return {};
            }
            ~Child() override { Reap(); }
        };
        ++started;
        return { std::make_unique<Child>(*this), {} };
    }
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<int> started = 0;

private:
    LockedFiles& files_;
};

struct ThreadsFixture : testing::Test {
    ui::StdUiThread ui;
    LockedFiles files;
    fakes::FakeDialogs dialogs;
    fakes::FixedTextMetrics metrics;
    fakes::FakeShell shell;
    fakes::FakeKeyState keys;
    app::LanguageLines language;
    fakes::FakeUrlDownload net;
    CountingChildren children { files };
    fakes::FakeProgramFiles programFiles;
    ThreadHost host;
    SharedPause pause;
    downloads::StemClaims stems;
    std::unique_ptr<downloads::Queue> queue;
    std::unique_ptr<TForm6> form;
    std::unique_ptr<downloads::DownloadContext> context;
    std::mutex activeMutex;
    std::multiset<std::string> activeTargets; // guarded by activeMutex
    std::atomic<bool> twoOnOneTarget = false;

    ThreadsFixture()
    {
        Ui([this] {
            queue = std::make_unique<downloads::Queue>(
                downloads::QueueServices { files, dialogs, language }, kFolder);
            form = std::make_unique<TForm6>(
                downloads::DownloadsWindowServices { metrics, dialogs, shell, keys, language },
                *queue);
            context = std::make_unique<downloads::DownloadContext>(
                downloads::DownloadContext { ui, *queue, files, net, children, programFiles,
                    dialogs, host, pause, stems, kFolder, kResolver, "http://www.youtube.com" });
            queue->StartResolver = [this](const std::string& name, const std::string& line,
                                       downloads::Queue::Run run) {
                downloads::StartEntryWorker(*context, name, line, run);
            };
        });
        // The resolver names a file; a transfer reports data in many small steps.
        net.onDownload = [this](const std::string& address, const std::string& target,
                             platform::DownloadProgress* progress) {
            if (address.starts_with(kResolver)) {
                files.Put(target, "200\r\nhttp://media.test/file\r\n");
                return platform::DownloadOutcome { platform::DownloadResult::Completed, 200, {} };
            }
            {
                const std::lock_guard lock(activeMutex);
                if (activeTargets.count(target) != 0) {
                    twoOnOneTarget = true;
                }
                activeTargets.insert(target);
            }
            platform::DownloadOutcome outcome { platform::DownloadResult::Completed, 200, {} };
            for (std::uint64_t bytes = 1; bytes <= 20; ++bytes) {
                if (progress->OnData(bytes, 20) == platform::DownloadProgress::Decision::Stop) {
                    outcome.result = platform::DownloadResult::Stopped;
                    break;
                }
                std::this_thread::sleep_for(1ms);
            }
            if (outcome.result == platform::DownloadResult::Completed) {
                files.Put(target, "video");
                progress->OnEndOfData();
            }
            const std::lock_guard lock(activeMutex);
            activeTargets.erase(activeTargets.find(target));
            return outcome;
        };
    }
    ~ThreadsFixture() override
    {
        (void)ui.Invoke([this] { ui.RefuseHandOvers(); });
        host.JoinAll();
    }
    void Ui(const std::function<void()>& fn) { ASSERT_TRUE(ui.Invoke(fn)); }
    int Rows()
    {
        int rows = -1;
        (void)ui.Invoke([&] { rows = form->Namelist.Count(); });
        return rows;
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 30000 && !done(); ++i) { // a guard, not a measurement
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
};

TEST_F(ThreadsFixture, EntriesRunInParallelButConvertOneAtATime)
{
    Ui([this] {
        for (int i = 0; i < 8; ++i) {
            const std::string name = "entry " + std::to_string(i);
            queue->AddEntry(name, "#Uhttp://v.example/" + std::to_string(i));
            queue->SetMark(i, downloads::Mark::AVI, true);
        }
        queue->ParallelLimit = 5;
        queue->StartParallelDownloads();
    });
    ASSERT_TRUE(WaitFor([this] { return Rows() == 0; }));
    host.JoinAll();
    EXPECT_EQ(children.started, 16) << "MP3 and AVI for each";
    EXPECT_EQ(children.mostAtOnce, 1);
    EXPECT_FALSE(twoOnOneTarget);
}

TEST_F(ThreadsFixture, AnEntryStoppedAndStartedAgainNeverHasTwoTransfers)
{
    Ui([this] {
        queue->AddEntry("again", "#Uhttp://v.example/again");
        queue->StartParallelDownloads();
    });
    for (int round = 0; round < 20; ++round) {
        Ui([this] {
            const int row = queue->FindRow("again");
            if (row >= 0) {
                queue->StartOrStop(row); // stop
                queue->StartOrStop(row); // and start again at once
            }
        });
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(WaitFor([this] { return Rows() == 0; }));
    host.JoinAll();
    EXPECT_FALSE(twoOnOneTarget);
}

TEST_F(ThreadsFixture, RefusedHandOversEndEveryWorker)
{
    Ui([this] {
        for (int i = 0; i < 5; ++i) {
            queue->AddEntry("e" + std::to_string(i), "#Uhttp://v.example/" + std::to_string(i));
        }
        queue->ParallelLimit = 5;
        queue->StartParallelDownloads();
    });
    std::this_thread::sleep_for(5ms);
    Ui([this] { ui.RefuseHandOvers(); });
    host.JoinAll(); // returns: every worker took the refusal as its row gone
    EXPECT_EQ(children.running, 0);
}

// The program's close does not wait out a retry's delay: the worker's pause ends with the stop.
// A worker that slept its hour would keep JoinAll from returning, and the test from ending.
TEST_F(ThreadsFixture, AWorkerWaitingToTryAgainEndsWhenTheProgramCloses)
{
    downloads::SleepPause sleep;
    Ui([&] {
        context = std::make_unique<downloads::DownloadContext>(downloads::DownloadContext { ui,
            *queue, files, net, children, programFiles, dialogs, host, sleep, stems, kFolder,
            kResolver, "http://www.youtube.com", downloads::RetryPlan { { 1h, 1h, 1h }, 1h } });
        queue->AddEntry("cut", "#Uhttp://v.example/cut");
    });
    net.onDownload = [this](const std::string& address, const std::string& target,
                         platform::DownloadProgress*) {
        if (address.starts_with(kResolver)) {
            files.Put(target, "200\r\nhttp://media.test/file\r\n");
            return platform::DownloadOutcome { platform::DownloadResult::Completed, 200, {} };
        }
        return platform::DownloadOutcome { platform::DownloadResult::Failed, 200, "cut",
            platform::DownloadFailure::Cut, "connection lost" };
    };
    Ui([this] { queue->StartParallelDownloads(); });
    std::string status;
    ASSERT_TRUE(WaitFor([&] {
        (void)ui.Invoke([&] { status = form->Statuslist.Item(0); });
        return status == " Retry 1/3 in 3600 s";
    })) << status;

    Ui([this] { ui.RefuseHandOvers(); });
    host.JoinAll();
    EXPECT_EQ(net.requests.size(), 2U) << "the resolver's and one transfer";
}

} // namespace
