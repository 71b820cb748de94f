// The download workers on threads of their own, with a UI thread of the standard library's:
// what the thread sanitizer looks at. Each test checks a property that only threads can break:
// one converter at a time, never two transfers of one entry, and shutdown while all of it runs.
#include "base/LanguageLines.h"
#include "downloads/Process.h"
#include "downloads/mVideoSource.h"
#include "fakes/FakeSeams.h"
#include "fakes/StdUiThread.h"
#include "fakes/ThreadFakes.h"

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

// Runs the download workers on their own threads against a scripted network, file store and
// converter, while the queue, its window and the context are built on a separate UI thread. Tests
// change and read the queue in calls handed to that thread, and join the workers before reading
// what the fakes counted. The network script notes which targets are being written, so an overlap
// is kept as a flag to check at the end. Teardown has an order: refuse hand-overs, then join.
constexpr const char* kFolder = "/prog/";
constexpr const char* kResolver = "http://resolver.test";

using fakes::CountingChildren;
using fakes::LockedFiles;
using fakes::SharedPause;
using fakes::ThreadHost;

struct ThreadsFixture : testing::Test {
    fakes::StdUiThread ui;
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
            // Reads *context at each start instead of copying it, so a test that replaces the
            // context before its first start has its workers run with the new one.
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
                // Looked up and inserted under one lock, so of two overlapping transfers to one
                // target the later finds the earlier's entry.
                if (activeTargets.count(target) != 0) {
                    twoOnOneTarget = true;
                }
                activeTargets.insert(target);
            }
            platform::DownloadOutcome outcome { platform::DownloadResult::Completed, 200, {} };
            // Twenty reports with a millisecond's sleep after each keep a full transfer open for
            // at least 20 ms, which gives the stops and refusals of the tests time to land inside
            // it.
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
            // Erases a single copy through its iterator: erasing by value would also drop the
            // entry of an overlapping transfer to the same target.
            activeTargets.erase(activeTargets.find(target));
            return outcome;
        };
    }
    // The workers use the fixture's members, so they have to be gone before those are destroyed.
    // Refusing hand-overs first makes them end early; the result is ignored because a test may
    // have refused already.
    ~ThreadsFixture() override
    {
        (void)ui.Invoke([this] { ui.RefuseHandOvers(); });
        host.JoinAll();
    }
    void Ui(const std::function<void()>& fn) { ASSERT_TRUE(ui.Invoke(fn)); }
    int Rows()
    {
        // Stays -1 when the UI thread does not take the call, so a refusal is not mistaken for an
        // empty queue.
        int rows = -1;
        (void)ui.Invoke([&] { rows = form->Namelist.Count(); });
        return rows;
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        // Up to 30000 sleeps of 1 ms, so at least half a minute before giving up. The condition is
        // asked once more after the loop and must bear being called again after it was true.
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
            // AVI comes on top of the MP3 mark a new entry carries, so 8 entries make 8 * 2 = 16
            // conversions.
            queue->SetMark(i, downloads::Mark::AVI, true);
        }
        queue->ParallelLimit = 5;
        queue->StartParallelDownloads();
    });
    ASSERT_TRUE(WaitFor([this] { return Rows() == 0; }));
    // A row can go before its worker's thread has ended, so the counts are read after the join.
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
                // Both calls run in one hand-over, so the old worker cannot look at the row
                // between them: it meets a row that is active again and must still notice that its
                // own run is over.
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
    // Lives in the test's body, so the workers must be joined before it goes out of scope; the
    // fixture's destructor runs later than that.
    app::SleepPause sleep;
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
        // Seeing this text means the first try has failed and the worker is in its wait of 1 h =
        // 3600 s, which the closing below has to cut short.
        return status == " Retry 1/3 in 3600 s";
    })) << status;

    Ui([this] { ui.RefuseHandOvers(); });
    host.JoinAll();
    EXPECT_EQ(net.requests.size(), 2U) << "the resolver's and one transfer";
}

} // namespace
