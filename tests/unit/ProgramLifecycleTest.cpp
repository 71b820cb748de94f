// The program object's close sequence over fakes: hand-overs refused first, so a worker finds
// its row gone; converters ended before the workers are joined (a worker waiting for its
// converter returns only then); views freed while their forms still exist, forms last.
#include "app/Program.h"
#include "fakes/FakeSeams.h"
#include "fakes/FakeUiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What happened, in order, from any thread.
struct Log {
    std::mutex mutex;
    std::vector<std::string> events;
    void Add(std::string event)
    {
        const std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
};

// Stands for a window's view: it must go while the form it shows still exists.
struct FakeView {
    FakeView(Log& events, app::Windows& program)
        : log(events)
        , windows(program)
    {
    }
    ~FakeView() { log.Add(windows.Form1 != nullptr ? "view freed" : "view freed after its form"); }
    Log& log;
    app::Windows& windows;
};

struct ProgramLifecycleTest : testing::Test {
    fakes::FakeSeams seams;
    fakes::FakeUiThread uiThread;
    Log log;
    std::unique_ptr<app::Windows> windows = std::make_unique<app::Windows>(
        seams.Get(), uiThread, "/prog/", std::vector<std::string> {});

    ProgramLifecycleTest()
    {
        uiThread.onRefuse = [this] { log.Add("hand-overs refused"); };
    }
};

TEST_F(ProgramLifecycleTest, ShutdownRunsInStages)
{
    // A converter that ends only when the program ends it, and the worker waiting for it, which
    // then looks for its row through a hand-over.
    std::atomic<bool> converterRunning = true;
    ASSERT_NE(windows->AddChildProcess([&] {
        log.Add("converter ended");
        converterRunning = false;
    }),
        0);
    std::atomic<bool> workerStarted = false;
    ASSERT_TRUE(windows->StartWorker([&](std::stop_token stop) {
        workerStarted = true;
        while (converterRunning) {
            std::this_thread::yield();
        }
        log.Add(stop.stop_requested() ? "worker asked to stop" : "worker not asked to stop");
        log.Add(windows->UiThread().Invoke([] {}) ? "worker found its row"
                                                  : "worker found its row gone");
    }));
    // A worker that only watches its stop token, as a transfer's progress report does.
    ASSERT_TRUE(windows->StartWorker([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::this_thread::yield();
        }
    }));
    while (!workerStarted) {
        std::this_thread::yield();
    }
    windows->AdoptView(std::make_unique<FakeView>(log, *windows));
    EXPECT_EQ(windows->RunningWorkers(), 2);

    windows->Shutdown();
    log.Add("joined");

    EXPECT_EQ(log.events,
        (std::vector<std::string> { "hand-overs refused", "converter ended", "worker asked to stop",
            "worker found its row gone", "view freed", "joined" }));
    EXPECT_EQ(windows->Form1, nullptr);
    EXPECT_EQ(windows->Form6, nullptr);
    EXPECT_EQ(windows->Queue, nullptr) << "the queue goes after its window";
    windows.reset(); // a second Shutdown, from the destructor, does nothing
}

TEST_F(ProgramLifecycleTest, ViewsGoBeforeTheirFormsAndNothingStartsAfterShutdown)
{
    windows->AdoptView(std::make_unique<FakeView>(log, *windows));
    windows->Shutdown();
    EXPECT_EQ(log.events, (std::vector<std::string> { "hand-overs refused", "view freed" }));
    // The shared state outlives the windows that used it.
    ASSERT_NE(windows->State, nullptr);
    EXPECT_EQ(windows->State->CatalogueFile, "/prog/Holvendrix_eng.tsl");
    EXPECT_EQ(windows->State->Settings.All().size(), 13u);

    bool workerRan = false;
    EXPECT_FALSE(windows->StartWorker([&](std::stop_token) { workerRan = true; }));
    EXPECT_FALSE(workerRan);
    bool late = false;
    EXPECT_EQ(windows->AddChildProcess([&] { late = true; }), 0);
    EXPECT_TRUE(late) << "a converter started after shutdown began is ended at once";
}

TEST_F(ProgramLifecycleTest, AReapedChildIsNotEndedAgainAndFinishedWorkersAreJoined)
{
    int ends = 0;
    const int id = windows->AddChildProcess([&] { ++ends; });
    windows->ChildProcessReaped(id);
    std::atomic<bool> done = false;
    ASSERT_TRUE(windows->StartWorker([&](std::stop_token) { done = true; }));
    while (!done) {
        std::this_thread::yield();
    }
    while (windows->RunningWorkers() != 0) {
        std::this_thread::yield();
    }
    windows->Shutdown();
    EXPECT_EQ(ends, 0);
}

} // namespace
