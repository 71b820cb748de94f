#include "app/Program.h"

#include "base/WebServices.h"
#include "catalogue/StationRelay.h"
#include "catalogue/mStream.h"
#include "directory/StationDirectory.h"
#include "downloads/mVideoSource.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "update/mAutoUpdate.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace app {
namespace {

// The locale the user's messages are in, as the C library reads it.
std::string UserLocale()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace

void LoadStartupLines(SharedState& state, const Seams& seams)
{
    // A kill during an earlier save can have left its temporary file beside the settings.
    seams.files.RemoveWriteLeftovers(state.Settings.Path());
    const std::string settingsError
        = state.Settings.LoadOrCreate(kVersionCaption, seams.clock.DateText());
    if (!settingsError.empty()) {
        seams.dialogs.ShowMessage(
            "The settings file " + state.Settings.Path() + " could not be used: " + settingsError);
    }
    state.Language.Load(seams.files, state.Folders.ReadFolders(), state.Settings.LanguageName());
}

Windows::Windows(Seams seams, platform::UiThread& uiThread, const std::string& programFolder,
    std::vector<std::string> args, catalogue::StationRelay* stations)
    : Windows(seams, uiThread, ProgramFolders::Single(programFolder), std::move(args), stations)
{
}

Windows::Windows(Seams seams, platform::UiThread& uiThread, ProgramFolders folders,
    std::vector<std::string> args, catalogue::StationRelay* stations)
    : State(std::make_unique<SharedState>(seams.files, std::move(folders)))
    , uiThread_(uiThread)
    , stations_(stations)
{
    if (seams.waits != nullptr) {
        waits_ = seams.waits;
    }
    if (State->Folders.Separate() && !seams.files.DirectoryExists(State->Folders.data)) {
        // A failure shows with the settings file that cannot be written there.
        static_cast<void>(seams.files.CreateDirectories(State->Folders.data));
    }
    LoadStartupLines(*State, seams);
    // What the windows write goes to the data folder; they read the shipped files through
    // State->Folders.
    std::string programFolder = State->Folders.data;

    Form2 = std::make_unique<catalogue::TForm2>(seams.metrics, seams.externalBrowser);
    Form4 = std::make_unique<recording::TForm4>(
        recording::RecordingServices { seams.metrics, seams.mci, seams.clock, seams.shell,
            seams.dialogs, seams.files, State->Language },
        programFolder);
    Form5 = std::make_unique<options::TForm5>(options::OptionsServices { seams.metrics, seams.files,
                                                  seams.dialogs, seams.autostart, *State },
        programFolder);
    Queue = std::make_unique<downloads::Queue>(
        downloads::QueueServices { seams.files, seams.dialogs, State->Language }, programFolder);
    Form6 = std::make_unique<downloads::TForm6>(
        downloads::DownloadsWindowServices {
            seams.metrics, seams.dialogs, seams.shell, seams.keys, State->Language },
        *Queue);
    if (seams.directory != nullptr) {
        Stations = std::make_unique<directory::StationSearch>(
            directory::StationSearchServices {
                seams.metrics, *seams.directory, uiThread_, seams.files, State->Language },
            web::kDirectoryBase, std::string("Zintaro/") + web::kProgramVersion,
            programFolder + "MyStations.tpl", directory::CountryOfLocale(UserLocale()));
    }
    Form1 = std::make_unique<TForm1>(seams, *State, std::move(programFolder), std::move(args),
        MainWindowPeers { Form2.get(), Form4.get(), Form5.get(), Form6.get(),
            [this](CloseBy by) { RequestClose(by); }, Stations.get(), stations });
    Form2->OnPlaybackReturns = [this] { Form1->ExternalPlayerClosed(); };
    Form4->RunHidden = [this, &children = seams.children, &programFiles = seams.programFiles](
                           const std::string& windowsName, const std::string& parameters) {
        const WaitLoops::Scope wait(*waits_);
        return Form1->StreamObject().RunHidden(
            ConverterServices { children, programFiles, State->Folders.executable, *this, pause_ },
            windowsName, parameters, uiThread_);
    };
    Form4->StreamCaption = [this] { return Form1->Streamcaption.Caption(); };
    // The stream plays in the external player while that is shown.
    Form5->RunningStreamCaption
        = [this] { return Form2->Visible() ? Form2->Caption() : Form1->Streamcaption.Caption(); };

    // The windows' FormCreate in their fixed order: what each says at start-up comes in it.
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
        updater->Hold = [this](bool held) {
            HoldTimers(held);
            if (!held) {
                CloseAfterCheck();
            }
        };
    }
    Form4->FormCreate();
    Form5->FormCreate();
    if (Stations) {
        Stations->StartWorker = [this](std::function<void(std::stop_token)> body) {
            return StartWorker(std::move(body));
        };
        Stations->Play = [this](const std::string& name, const std::string& address) {
            Form1->PlayStation(name, address);
        };
        Stations->ShowPlaylist = [this](const std::string& path) { Form1->ShowPlaylist(path); };
        Stations->FormCreate();
    }

    downloads_ = std::make_unique<downloads::DownloadContext>(downloads::DownloadContext {
        uiThread_, *Queue, seams.files, seams.net, seams.children, seams.programFiles,
        seams.dialogs, *this, pause_, stems_, Form1->ProgramFolder(), web::kServerBase,
        web::kVideoSiteBase, seams.retries != nullptr ? *seams.retries : downloads::RetryPlan {},
        State->Folders.executable });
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

bool Windows::RequestClose(CloseBy by)
{
    if (shutDown_) {
        return false;
    }
    update::AutoUpdate* updater = Form1->Updater();
    if (by != CloseBy::UpdateSwap && updater != nullptr && updater->Checking()) {
        if (!closeAfterCheck_) {
            closeAfterCheck_ = by;
        }
        // Closing wins: the check's transfer ends now, not when a silent server lets it go.
        updater->Abandon();
        return false;
    }
    CloseNow(by);
    return true;
}

void Windows::CloseAfterCheck()
{
    if (!closeAfterCheck_ || shutDown_) {
        return;
    }
    const CloseBy by = *std::exchange(closeAfterCheck_, std::nullopt);
    // The window system's close was refused while the check ran: the window is closed now.
    CloseNow(by == CloseBy::WindowManager ? CloseBy::StopSignal : by);
}

void Windows::CloseNow(CloseBy by)
{
    switch (by) {
    case CloseBy::FrameButton:
    case CloseBy::UpdateSwap:
    case CloseBy::MediaQuit:
        // The queue is saved, then its rows emptied, so a worker that still runs finds its row
        // gone and does nothing more to the queue; the lines stay, and nothing saves after
        // this. The swap script waits for this program to end before it replaces the
        // executable.
        Queue->SaveDownloadList();
        Queue->ClearRows();
        Form1->Close();
        break;
    case CloseBy::WindowManager:
        // The window system closes the window; the form only hides.
        Form1->Hide();
        break;
    case CloseBy::StopSignal:
        if (Form1->Visible()) {
            Form1->Close();
        }
        break;
    }
    uiThread_.RequestQuit();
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
    // A fetch waiting in a hand-over has its refusal now, so the relay's threads can end.
    if (stations_ != nullptr) {
        stations_->Stop();
    }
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
