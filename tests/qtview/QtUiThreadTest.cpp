// The Qt hand-over: a worker's call runs on the thread of the event loop and the worker waits
// for it; once refused, a worker waiting at that moment is answered "no", so joining it does
// not wait for ever.
#include "qtview/QtUiThread.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(QtUiThreadTest, RunsOnTheUiThreadAndWaits)
{
    qtview::QtUiThread uiThread;
    QThread* ranOn = nullptr;
    std::atomic<bool> done = false;
    bool answered = false;
    std::thread worker([&] {
        answered = uiThread.Invoke([&] { ranOn = QThread::currentThread(); });
        done = true;
    });
    while (!done) {
        uiThread.ProcessMessages();
    }
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    bool direct = false;
    EXPECT_TRUE(uiThread.Invoke([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

TEST(QtUiThreadTest, AWorkerWaitingWhileTheUiThreadJoinsItIsRefused)
{
    for (int round = 0; round < 50; ++round) {
        qtview::QtUiThread uiThread;
        std::atomic<bool> asking = false;
        bool answer = true;
        bool ran = false;
        std::thread worker([&] {
            asking = true;
            answer = uiThread.Invoke([&] { ran = true; });
        });
        while (!asking) {
            std::this_thread::yield();
        }
        uiThread.RefuseHandOvers();
        worker.join();
        EXPECT_FALSE(answer);
        EXPECT_FALSE(ran);
        EXPECT_FALSE(uiThread.Invoke([] {}));
    }
}

} // namespace
