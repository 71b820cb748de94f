#include "app/Program.h"

#include "base/WebServices.h"
#include "catalogue/mStream.h"
#include "downloads/mVideoSource.h"
#include "platform/ProgramLookup.h"
#include "update/mAutoUpdate.h"

#include <initializer_list>
#include <utility>

namespace app {

Windows::Windows(Seams seams, platform::UiThread& uiThread, std::string programFolder,
    std::vector<std::string> args)
    : State(std::make_unique<SharedState>(seams.files, programFolder))
    , uiThread_(uiThread)
{
    if (seams.waits != nullptr) {
        waits_ = seams.waits;
    }
    Form1 = std::make_unique<TForm1>(seams, *State, std::move(programFolder), std::move(args));
    Form1->FormCreate();
    if (update::AutoUpdate* updater = Form1->Updater()) {
        // The transfers run on a worker while the UI thread keeps the windows painting; until
        // the check ends no timer of any window ticks.
        updater->RunAside = [this](std::function<void()> work) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            if (!StartWorker([work = std::move(work), done](std::stop_token) {
                    work();
                    *done = true;
                })) {
                return false;
            }
            const WaitLoops::Scope wait(*waits_);
            uiThread_.KeepPaintingUntil([&done] { return done->load(); });
            return true;
        };
        updater->Hold = [this](bool held) { HoldTimers(held); };
    }
    Form2 = std::make_unique<catalogue::TForm2>(seams.metrics, seams.externalBrowser);
    Form2->OnPlaybackReturns = [this] { Form1->ExternalPlayerClosed(); };
    Form1->SetExternalPlayer(*Form2);
    Form4 = std::make_unique<recording::TForm4>(
        recording::RecordingServices { seams.metrics, seams.mci, seams.clock, seams.shell,
            seams.dialogs, seams.files, State->Language },
        Form1->ProgramFolder());
    Form4->RunHidden = [this, &programFiles = seams.programFiles](
                           const std::string& windowsName, const std::string& parameters) {
        const WaitLoops::Scope wait(*waits_);
        return Form1->StreamObject().RunHidden(
            platform::LocateOutsideProgram(Form1->ProgramFolder(), windowsName, programFiles),
            windowsName, parameters, uiThread_, pause_, *this);
    };
    Form4->StreamCaption = [this] { return Form1->Streamcaption.Caption(); };
    Form4->FormCreate();
    Form5 = std::make_unique<options::TForm5>(options::OptionsServices { seams.metrics, seams.files,
                                                  seams.dialogs, seams.autostart, *State },
        Form1->ProgramFolder());
    // The stream plays in the external player while that is shown.
    Form5->RunningStreamCaption
        = [this] { return Form2->Visible() ? Form2->Caption() : Form1->Streamcaption.Caption(); };
    Form5->FormCreate();
    Queue = std::make_unique<downloads::Queue>(
        downloads::QueueServices { seams.files, seams.dialogs, State->Language },
        Form1->ProgramFolder());
    Form6 = std::make_unique<downloads::TForm6>(
        downloads::DownloadsWindowServices {
            seams.metrics, seams.dialogs, seams.shell, seams.keys, State->Language },
        *Queue);
    Form1->SetMenuWindows(*Form4, *Form5, *Form6);

    downloads_ = std::make_unique<downloads::DownloadContext>(downloads::DownloadContext {
        uiThread_, *Queue, seams.files, seams.net, seams.children, seams.programFiles,
        seams.dialogs, *this, pause_, stems_, Form1->ProgramFolder(), web::kServerBase,
        web::kVideoSiteBase, seams.retries != nullptr ? *seams.retries : downloads::RetryPlan {} });
    Queue->StartResolver = [this](const std::string& name, const std::string& addressLine,
                               downloads::Queue::Run run) {
        downloads::StartEntryWorker(*downloads_, name, addressLine, run);
    };
    // A queue left from the last run resumes, whether or not its window is ever shown.
    Form6->FormCreate();

    Media = std::make_unique<MediaControl>(
        *Form1, *Form2, *waits_, seams.mediaPlayer, seams.screenSaver);
}

Windows::~Windows()
{
    Shutdown();
}

bool Windows::StartWorker(std::function<void(std::stop_token)> body)
{
    if (shutDown_) {
        return false;
    }
    JoinFinishedWorkers();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(
        Worker { std::jthread([body = std::move(body), finished](std::stop_token stop) {
                    body(std::move(stop));
                    *finished = true;
                }),
            finished });
    return true;
}

int Windows::RunningWorkers()
{
    JoinFinishedWorkers();
    return static_cast<int>(workers_.size());
}

void Windows::HoldTimers(bool held)
{
    for (ui::Form* form : std::initializer_list<ui::Form*> {
             Form1.get(), Form2.get(), Form4.get(), Form5.get(), Form6.get() }) {
        if (form == nullptr) {
            continue;
        }
        for (ui::Timer* timer : form->Timers()) {
            // A timer kept to the clock (the timed recording's start second) must not miss its
            // tick; it touches nothing of the updater's.
            timer->SetHeld(held && !timer->Precise());
        }
    }
}

void Windows::JoinFinishedWorkers()
{
    std::erase_if(workers_, [](Worker& worker) {
        if (!*worker.finished) {
            return false;
        }
        worker.thread.join();
        return true;
    });
}

int Windows::AddChildProcess(std::function<void()> end)
{
    {
        const std::lock_guard lock(childrenMutex_);
        if (!childrenRefused_) {
            const int id = nextChildId_++;
            children_.emplace(id, std::move(end));
            return id;
        }
    }
    end();
    return 0;
}

void Windows::ChildProcessReaped(int id)
{
    const std::lock_guard lock(childrenMutex_);
    children_.erase(id);
}

void Windows::Shutdown()
{
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    // Every way the program ends passes here, so the user's desktop background always returns.
    if (Form1 != nullptr) {
        Form1->FormClose();
    }
    // No more requests from the desktop; the screensaver is given back.
    Media.reset();
    uiThread_.RefuseHandOvers();
    for (Worker& worker : workers_) {
        worker.thread.request_stop();
    }
    std::map<int, std::function<void()>> children;
    {
        const std::lock_guard lock(childrenMutex_);
        childrenRefused_ = true;
        children.swap(children_);
    }
    for (auto& [id, end] : children) {
        end();
    }
    for (Worker& worker : workers_) {
        worker.thread.join();
    }
    workers_.clear();
    downloads_.reset();
    // Views hold on to their forms; the forms go in the reverse order of their making.
    while (!views_.empty()) {
        views_.pop_back();
    }
    Form6.reset();
    Queue.reset();
    Form5.reset();
    Form4.reset();
    Form2.reset();
    Form1.reset();
}

platform::InstanceLock TakeInstanceLock(platform::SingleInstance& lock)
{
    return lock.Acquire(kInstanceLockName);
}

std::string InstanceLockMessage(const platform::InstanceLock& lock)
{
    if (lock.state != platform::InstanceLock::State::Failed) {
        return {};
    }
    return "Zintaro cannot make sure that it runs only once (" + lock.error
        + "). It starts anyway; a second copy started meanwhile would run too.";
}

} // namespace app
