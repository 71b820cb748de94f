#pragma once

#include "platform/ChildProcesses.h"
#include "platform/ProgramLookup.h"
#include "platform/UrlDownload.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fakes {

// Transfers the test scripts: onDownload plays the transfer (reports, files); without it every
// transfer fails. Requests are recorded from any thread.
class FakeUrlDownload final : public platform::UrlDownload {
public:
    using Script = std::function<platform::DownloadOutcome(
        const std::string& address, const std::string& target, platform::DownloadProgress*)>;

    using platform::UrlDownload::Download;
    platform::DownloadOutcome Download(const std::string& address, const std::string& target,
        platform::DownloadProgress* progress, platform::PartFileUse part) override
    {
        {
            const std::lock_guard lock(mutex);
            requests.push_back(address);
            partUses.push_back(part);
        }
        if (onDownload) {
            return onDownload(address, target, progress);
        }
        return { platform::DownloadResult::Failed, 0, "no such host" };
    }

    std::mutex mutex;
    std::vector<std::string> requests; // guarded by mutex
    std::vector<platform::PartFileUse> partUses; // guarded by mutex
    Script onDownload;
};

// A child that runs until the test ends it or it is killed.
class FakeChildProcess final : public platform::ChildProcess {
public:
    bool HasEnded() override
    {
        ++polls;
        if (onPoll) {
            onPoll(polls);
        }
        return ended || killed;
    }
    void Kill() override { killed = true; }
    platform::ChildEnd Reap() override
    {
        reaped = true;
        return killed ? platform::ChildEnd { platform::ChildEnd::Way::Signalled, 9 } : end;
    }

    std::atomic<bool> ended = false;
    std::atomic<bool> killed = false;
    std::atomic<bool> reaped = false;
    std::atomic<int> polls = 0;
    platform::ChildEnd end; // how it ends unless killed; set before it ends
    std::function<void(int poll)> onPoll; // runs on the polling thread
};

class FakeChildProcesses final : public platform::ChildProcesses {
public:
    struct Started {
        std::string program;
        std::vector<std::string> arguments;
        std::shared_ptr<FakeChildProcess> process;
    };

    platform::StartedChild Start(
        const std::string& program, const std::vector<std::string>& arguments) override
    {
        if (!startError.empty()) {
            return { nullptr, startError };
        }
        auto process = std::make_shared<FakeChildProcess>();
        process->ended = endAtOnce;
        if (onStart) {
            onStart(program, arguments, *process);
        }
        started.push_back({ program, arguments, process });
        // The program owns a handle that shares the fake with the test.
        struct Handle final : platform::ChildProcess {
            std::shared_ptr<FakeChildProcess> fake;
            bool HasEnded() override { return fake->HasEnded(); }
            void Kill() override { fake->Kill(); }
            platform::ChildEnd Reap() override { return fake->Reap(); }
        };
        auto handle = std::make_unique<Handle>();
        handle->fake = process;
        return { std::move(handle), {} };
    }

    std::vector<Started> started;
    std::string startError; // when set, every start fails with it
    bool endAtOnce = true; // a converter that has ended by its first poll
    std::function<void(const std::string&, const std::vector<std::string>&, FakeChildProcess&)>
        onStart;
};

class FakeProgramFiles final : public platform::ProgramFiles {
public:
    bool IsExecutableFile(const std::string& path) const override
    {
        return executables.count(path) != 0;
    }
    std::vector<std::string> SearchFolders() const override { return { "/usr/bin" }; }
    std::string RunningProgram() const override { return runningProgram; }
    std::set<std::string> executables { "/usr/bin/ffmpeg", "/usr/bin/mencoder" };
    std::string runningProgram = "/prog/Zintaro";
};

} // namespace fakes
