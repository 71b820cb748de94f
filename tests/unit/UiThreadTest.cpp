// The standard-library hand-over: calls run on its own thread and the caller waits; refused
// hand-overs, including those already waiting, are answered without running.
#include "fakes/StdUiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(StdUiThreadTest, RunsOnItsOwnThreadAndWaits)
{
    fakes::StdUiThread uiThread;
    std::thread::id ranOn;
    int value = 0;
    std::thread worker([&] {
        EXPECT_TRUE(uiThread.Invoke([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        }));
        EXPECT_EQ(value, 42); // the worker waited for the call
    });
    worker.join();
    EXPECT_NE(ranOn, std::thread::id {});
    EXPECT_NE(ranOn, std::this_thread::get_id());
    // On the UI thread itself a hand-over runs at once instead of waiting for itself.
    bool nestedRan = false;
    EXPECT_TRUE(uiThread.Invoke([&] {
        EXPECT_TRUE(uiThread.OnUiThread());
        EXPECT_TRUE(uiThread.Invoke([&] { nestedRan = true; }));
    }));
    EXPECT_TRUE(nestedRan);
}

TEST(StdUiThreadTest, RefusedHandOversDoNotRun)
{
    fakes::StdUiThread uiThread;
    EXPECT_TRUE(uiThread.Invoke([&] { uiThread.RefuseHandOvers(); }));
    bool ran = false;
    EXPECT_FALSE(uiThread.Invoke([&] { ran = true; }));
    std::thread worker([&] { EXPECT_FALSE(uiThread.Invoke([&] { ran = true; })); });
    worker.join();
    EXPECT_FALSE(ran);
}

// The shutdown case: the UI thread refuses hand-overs and then joins a worker that is asking
// for one at that moment; the worker is answered "no" instead of both waiting for ever.
TEST(StdUiThreadTest, AWorkerWaitingWhileTheUiThreadJoinsItIsRefused)
{
    for (int round = 0; round < 50; ++round) {
        fakes::StdUiThread roundThread;
        std::atomic<bool> asking = false;
        bool answer = true;
        bool ran = false;
        EXPECT_TRUE(roundThread.Invoke([&] {
            std::thread worker([&] {
                asking = true;
                answer = roundThread.Invoke([&] { ran = true; });
            });
            while (!asking) {
                std::this_thread::yield();
            }
            roundThread.RefuseHandOvers();
            worker.join();
        }));
        EXPECT_FALSE(answer);
        EXPECT_FALSE(ran);
    }
}

} // namespace
