#include "qtview/QtUiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <thread>

namespace qtview {

// A blocking hand-over is safe only because the UI thread never waits for a worker while a
// hand-over can still arrive: shutdown first refuses them and answers the waiting ones
// (RefuseHandOvers), and joins the workers only after that.
bool QtUiThread::Invoke(std::function<void()> fn)
{
    if (QThread::currentThread() == context_.thread()) {
        {
            const std::lock_guard lock(mutex_);
            if (refused_) {
                return false;
            }
        }
        fn();
        return true;
    }
    {
        const std::lock_guard lock(mutex_);
        if (refused_) {
            return false;
        }
        ++waiting_;
    }
    bool ran = false;
    QMetaObject::invokeMethod(
        &context_,
        [this, &fn, &ran] {
            bool refused = false;
            {
                const std::lock_guard lock(mutex_);
                refused = refused_;
            }
            if (!refused) {
                fn();
                ran = true;
            }
            const std::lock_guard lock(mutex_);
            --waiting_;
        },
        Qt::BlockingQueuedConnection);
    return ran;
}

void QtUiThread::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void QtUiThread::KeepPaintingUntil(const std::function<bool()>& done)
{
    // Input waits in the queue; the poll wakes the loop to look at done() again.
    QTimer poll;
    poll.start(15);
    while (!done()) {
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

void QtUiThread::RefuseHandOvers()
{
    {
        const std::lock_guard lock(mutex_);
        refused_ = true;
    }
    // A worker counted as waiting may not have posted its call yet; answer until none is left.
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (waiting_ == 0) {
                return;
            }
        }
        QCoreApplication::sendPostedEvents(&context_, QEvent::MetaCall);
        std::this_thread::yield();
    }
}

void QtUiThread::RequestQuit()
{
    quitRequested_ = true;
    QCoreApplication::quit();
}

} // namespace qtview
