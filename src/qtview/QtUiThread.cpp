#include "qtview/QtUiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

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

namespace {

// Holds the user's input to the windows while a wait keeps them painting, and posts it again,
// in order, once the wait is over. Qt's own exclusion of input would also hold the window
// system's close, and a close must reach the program at any moment. A modal window opened
// meanwhile (a worker's message) takes its input at once: it waits for an answer, and the
// toolkit already keeps input from every window it blocks.
class HeldInput final : public QObject {
public:
    HeldInput() { QCoreApplication::instance()->installEventFilter(this); }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;
    ~HeldInput() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : held_) {
            if (receiver != nullptr) {
                QCoreApplication::postEvent(receiver, event.release());
            }
        }
    }

protected:
    // Sees the engine's objects too, whose classes keep their type information to themselves
    // (see the accessibility factory).
    [[gnu::no_sanitize("vptr")]] bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // Input reaches a window first and its widgets through it; a shortcut is matched
        // before that and goes to its owner.
        if (!(receiver->isWindowType() && IsInput(event->type()))
            && event->type() != QEvent::Shortcut) {
            return false;
        }
        if (QGuiApplication::modalWindow() != nullptr) {
            return false;
        }
        held_.emplace_back(receiver, event->clone());
        return true;
    }

private:
    static bool IsInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
            return true;
        default:
            return false;
        }
    }

    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

} // namespace

void QtUiThread::KeepPaintingUntil(const std::function<bool()>& done)
{
    const HeldInput held;
    // The poll wakes the loop to look at done() again.
    QTimer poll;
    poll.start(15);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
