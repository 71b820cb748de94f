#pragma once

#include "app/MediaControl.h"
#include "app/mainwindow/Hauptform.h"
#include "base/SharedState.h"
#include "catalogue/Extern.h"
#include "directory/StationSearch.h"
#include "downloads/DownloadContext.h"
#include "downloads/Process.h"
#include "downloads/Queue.h"
#include "options/Optionen.h"
#include "platform/SingleInstance.h"
#include "platform/UiThread.h"
#include "recording/Aufnahme.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace catalogue {
class StationRelay;
}

namespace app {

// Options.ini (made on a first start; an unusable one is said to the user, and the program
// runs on its defaults) and the language file it names, read before any window is made, so
// each window has its texts from its constructor on.
void LoadStartupLines(SharedState& state, const Seams& seams);

// The program object: the windows and the program's lifecycle.
// The settings and language lines are loaded first, then the windows are made, each given the
// others it reaches; their FormCreate runs in the fixed order, the main window's first.
// Threads: the forms, the views and every member here belong to the UI thread, except the
// child-process registry, which workers also reach (under childrenMutex_). Workers reach the
// forms only through the UiThread hand-over.
class Windows final : public downloads::WorkerHost {
public:
    // Everything in the one program folder, today's layout. stations: the players' relay of
    // sound streams, if the program has one; its fetches end at shutdown.
    Windows(Seams seams, platform::UiThread& uiThread, const std::string& programFolder,
        std::vector<std::string> args, catalogue::StationRelay* stations = nullptr);
    Windows(Seams seams, platform::UiThread& uiThread, ProgramFolders folders,
        std::vector<std::string> args, catalogue::StationRelay* stations = nullptr);
    // Shuts down when that has not happened yet.
    ~Windows() override;
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Made before the windows and kept until the program object goes.
    std::unique_ptr<SharedState> State;
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<catalogue::TForm2> Form2;
    std::unique_ptr<recording::TForm4> Form4;
    std::unique_ptr<options::TForm5> Form5;
    // The download queue: the downloads window shows it, the workers act on it (through the
    // hand-over), the main window adds to it. Made before its window and gone after it.
    std::unique_ptr<downloads::Queue> Queue;
    std::unique_ptr<downloads::TForm6> Form6;
    // The station search; none without the directory's seam.
    std::unique_ptr<directory::StationSearch> Stations;
    // The program as the desktop's media player; made after the windows, gone first.
    std::unique_ptr<MediaControl> Media;

    platform::UiThread& UiThread() { return uiThread_; }

    // Starts a worker on a thread of its own; shutdown asks it to stop through the token and
    // joins it. Refused (false, body not run) once shutdown began. UI thread.
    bool StartWorker(std::function<void(std::stop_token)> body) override;
    int RunningWorkers();

    // A child process this program started, such as a converter: end kills and reaps it (with
    // its process group). Unregister it once it was reaped, so an id the system hands out
    // again is never killed. Registered after shutdown began, it is ended at once (and 0 is
    // returned). Any thread.
    int AddChildProcess(std::function<void()> end) override;
    void ChildProcessReaped(int id) override;

    // The view of a window, freed by Shutdown before the forms it shows.
    template <class View> View& AdoptView(std::unique_ptr<View> view)
    {
        View& adopted = *view;
        views_.push_back(std::shared_ptr<void>(std::move(view)));
        return adopted;
    }

    // Every way the program is asked to end comes here, on the UI thread. While an update check
    // runs, a close from outside it waits: the check gives up its transfer at once, and the
    // close follows once the check has returned. The swap's close is the check's own and goes
    // ahead. Going ahead, the main window closes and the event loop (and every nested one) is
    // asked to end; Shutdown follows once it has returned. True when the close went ahead now.
    bool RequestClose(CloseBy by);

    // The one close sequence, on the UI thread once the event loop (and every nested one) has
    // returned: refuse further hand-overs (a worker then finds its row gone), ask the workers
    // to stop, end the child processes this program started (a worker waiting for its
    // converter returns only then), join the workers, free the views, then the forms.
    void Shutdown();
    bool ShutDown() const { return shutDown_; }

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void JoinFinishedWorkers();
    void CloseNow(CloseBy by);
    // Runs the close asked for while the update check ran, once it has ended.
    void CloseAfterCheck();
    // Every window's timers, but those kept to the clock, let their ticks pass while an update
    // check runs.
    void HoldTimers(bool held);

    platform::UiThread& uiThread_;
    catalogue::StationRelay* stations_;
    WaitLoops ownWaits_;
    WaitLoops* waits_ = &ownWaits_;
    SleepPause pause_;
    downloads::StemClaims stems_;
    std::unique_ptr<downloads::DownloadContext> downloads_;
    bool shutDown_ = false;
    std::optional<CloseBy> closeAfterCheck_;
    std::vector<Worker> workers_;
    std::vector<std::shared_ptr<void>> views_;
    std::mutex childrenMutex_;
    bool childrenRefused_ = false; // guarded by childrenMutex_
    int nextChildId_ = 1; // guarded by childrenMutex_
    std::map<int, std::function<void()>> children_; // guarded by childrenMutex_
};

inline constexpr const char* kInstanceLockName = "Zintaro";

// Only HeldElsewhere (a second copy) ends the program, at once and silently. When the lock
// could not be taken at all, the program runs and says so: InstanceLockMessage.
[[nodiscard]] platform::InstanceLock TakeInstanceLock(platform::SingleInstance& lock);
// What to tell the user about the lock, or "" when there is nothing to say.
std::string InstanceLockMessage(const platform::InstanceLock& lock);

} // namespace app
