// The Qt hand-over: a worker's call runs on the thread of the event loop and the worker waits
// for it; once refused, a worker waiting at that moment is answered "no", so joining it does
// not wait for ever. A wait that keeps the windows painting holds the user's input for
// afterwards but lets a close through.
#include "qtview/QtUiThread.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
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

// Notes the keys it is given and its closes, in order.
class Recorder final : public QWidget {
public:
    std::string seen;

protected:
    void keyPressEvent(QKeyEvent* event) override { seen += event->text().toStdString(); }
    void closeEvent(QCloseEvent* event) override
    {
        seen += "[close]";
        event->ignore();
    }
};

TEST(QtUiThreadTest, AWaitHoldsInputForAfterwardsAndLetsTheCloseThrough)
{
    qtview::QtUiThread uiThread;
    Recorder window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();

    int polls = 0;
    std::string seenDuringTheWait;
    uiThread.KeepPaintingUntil([&] {
        ++polls;
        if (polls == 1) {
            QTest::keyClick(handle, Qt::Key_A);
            QTest::keyClick(handle, Qt::Key_B);
            QCloseEvent close;
            QCoreApplication::sendEvent(handle, &close);
        }
        seenDuringTheWait = window.seen;
        return polls == 3;
    });
    EXPECT_EQ(seenDuringTheWait, "[close]");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.seen, "[close]ab");
}

} // namespace
