// The Qt hand-over: a worker's call runs on the thread of the event loop and the worker waits
// for it; once refused, a worker waiting at that moment is answered "no", so joining it does
// not wait for ever. A wait that keeps the windows painting holds the user's input for
// afterwards but lets a close through, and a message box opened meanwhile takes its input.
#include "qtview/QtUiThread.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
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

// A message box that opens during the wait (a worker's converter error, handed to the UI
// thread) takes the user's keys and clicks: it is waiting for them, and so is the wait.
TEST(QtUiThreadTest, AMessageBoxOpenedDuringAWaitTakesInput)
{
    qtview::QtUiThread uiThread;
    Recorder window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool byKey : { true, false }) {
        SCOPED_TRACE(byKey ? "key" : "click");
        int answer = 0;
        bool asked = false;
        uiThread.KeepPaintingUntil([&] {
            if (!asked) {
                asked = true;
                QMessageBox box(QMessageBox::Information, QStringLiteral("Zintaro"),
                    QStringLiteral("The converter was not found: ffmpeg"));
                QTimer::singleShot(0, &box, [&box, byKey] {
                    if (byKey) {
                        QTest::keyClick(box.windowHandle(), Qt::Key_Return);
                        return;
                    }
                    QWidget* ok = box.button(QMessageBox::Ok);
                    const QPoint at = ok->mapTo(&box, ok->rect().center());
                    QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {}, at);
                });
                // Held input would leave the box open: it ends by itself then, and says so.
                QTimer::singleShot(20000, &box, [&box] { box.done(-1); });
                answer = box.exec();
            }
            return true;
        });
        EXPECT_EQ(answer, QMessageBox::Ok);
    }
    // The window that was there before the wait still gets its keys afterwards, not during it.
    uiThread.KeepPaintingUntil([&] {
        QTest::keyClick(window.windowHandle(), Qt::Key_C);
        return true;
    });
    EXPECT_EQ(window.seen, "");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.seen, "c");
}

} // namespace
