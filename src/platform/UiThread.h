#pragma once

#include <functional>
#include <thread>

namespace platform {

// The hand-over from a worker to the UI thread, which owns the forms and the queue.
class UiThread {
public:
    virtual ~UiThread() = default;
    // Runs fn on the UI thread and waits until it has run; on the UI thread itself fn runs at
    // once. false, with fn not run, once hand-overs are refused: the worker takes that as "row
    // not found" and ends.
    [[nodiscard]] virtual bool Invoke(std::function<void()> fn) = 0;
    // Processes the pending window messages; UI thread only.
    virtual void ProcessMessages() = 0;
    // Keeps the windows painting until done() holds, with the user's input held back for
    // afterwards; the window system's close still comes through. UI thread only, while a
    // worker does what done() waits for.
    virtual void KeepPaintingUntil(const std::function<bool()>& done)
    {
        while (!done()) {
            ProcessMessages();
            std::this_thread::yield();
        }
    }
    // The program was asked to close: a wait that processes messages should end now. UI
    // thread.
    virtual bool QuitRequested() const { return false; }
    // Ends the event loop, and every nested one; QuitRequested holds from then on. Without an
    // event loop there is nothing to end. UI thread.
    virtual void RequestQuit() { }
    // The first stage of shutdown, on the UI thread: every later hand-over is refused, and
    // those already waiting are answered with a refusal, so no worker is left waiting for a UI
    // thread that is about to join it.
    virtual void RefuseHandOvers() = 0;
};

} // namespace platform
