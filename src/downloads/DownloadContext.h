#pragma once

#include "base/Converter.h"
#include "downloads/Queue.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class ChildProcesses;
class Dialogs;
class Files;
class ProgramFiles;
class UiThread;
class UrlDownload;
} // namespace platform

namespace downloads {

// What the program object offers the download workers: their threads, and the registry that
// ends their converters at the close.
class WorkerHost : public app::ChildRegistry {
public:
    // UI thread: runs body on a thread of its own; false, body not run, once shutdown began.
    virtual bool StartWorker(std::function<void(std::stop_token)> body) = 0;
};

// The file stems being worked on. One claim covers an entry's resolution, transfer and
// conversions, so two workers never write the same files: not two runs of one entry, nor two
// names with one stem. Any thread.
class StemClaims {
public:
    class Claim {
    public:
        Claim(StemClaims& owner, std::string stem)
            : owner_(&owner)
            , stem_(std::move(stem))
        {
        }
        Claim(Claim&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr))
            , stem_(std::move(other.stem_))
        {
        }
        Claim& operator=(Claim&& other) noexcept
        {
            if (this != &other) {
                Let();
                owner_ = std::exchange(other.owner_, nullptr);
                stem_ = std::move(other.stem_);
            }
            return *this;
        }
        ~Claim() { Let(); }

    private:
        void Let()
        {
            if (owner_ != nullptr) {
                owner_->Release(stem_);
                owner_ = nullptr;
            }
        }

        StemClaims* owner_;
        std::string stem_;
    };

    std::optional<Claim> TryClaim(const std::string& stem)
    {
        const std::lock_guard lock(mutex_);
        if (!held_.insert(stem).second) {
            return std::nullopt;
        }
        return std::optional<Claim>(std::in_place, *this, stem);
    }

private:
    void Release(const std::string& stem)
    {
        const std::lock_guard lock(mutex_);
        held_.erase(stem);
    }

    std::mutex mutex_;
    std::set<std::string> held_; // guarded by mutex_
};

// When a transfer that failed for a passing reason (a cut or quiet line, no connection, a
// server error) tries again: after each delay in turn, then it gives up. Its status counts
// the seconds down once every tick.
struct RetryPlan {
    std::vector<std::chrono::milliseconds> delays { std::chrono::seconds(5),
        std::chrono::seconds(15), std::chrono::seconds(45) };
    std::chrono::milliseconds tick { std::chrono::seconds(1) };
};

// Everything a download worker reaches. The queue belongs to the UI thread: workers touch it
// only inside ui.Invoke, except MyFilesPath (constant) and Converting (atomic).
struct DownloadContext {
    platform::UiThread& ui;
    Queue& queue;
    platform::Files& files;
    platform::UrlDownload& net;
    platform::ChildProcesses& children;
    platform::ProgramFiles& programFiles;
    platform::Dialogs& dialogs;
    WorkerHost& host;
    app::Pause& pause;
    StemClaims& stems;
    std::string programFolder; // ends with the separator
    std::string serverBase; // the resolver's host: scheme and host, no trailing "/"
    std::string videoSiteBase;
    RetryPlan retries {};
    // Where the converters are looked for before the search path: the executable's folder, so
    // that no file fetched into a separate data folder is ever run; "" for programFolder.
    std::string converterFolder = {};
};

// Starts the worker of one run of an entry: resolution, then the transfer and conversions.
// UI thread (it is what Queue::StartResolver does).
void StartEntryWorker(DownloadContext& context, const std::string& name,
    const std::string& addressLine, Queue::Run run);

} // namespace downloads
