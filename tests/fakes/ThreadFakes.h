#pragma once

// Fakes that workers on threads of their own may share with the UI thread: for the worker
// tests under the thread sanitizer and for the benchmarks.
#include "downloads/DownloadContext.h"
#include "fakes/FakeSeams.h"
#include "platform/ChildProcesses.h"
#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

// The fake files behind one lock.
class LockedFiles final : public platform::Files {
    template <class Fn> auto Locked(Fn fn)
    {
        const std::lock_guard lock(mutex_);
        return fn();
    }
    std::mutex mutex_;
    FakeFiles files;

public:
    platform::FileRead ReadAll(const std::string& path) override
    {
        return Locked([&] { return files.ReadAll(path); });
    }
    platform::Result WriteAtomically(const std::string& path, const std::string& data) override
    {
        return Locked([&] { return files.WriteAtomically(path, data); });
    }
    void RemoveWriteLeftovers(const std::string& path) override
    {
        Locked([&] { files.RemoveWriteLeftovers(path); });
    }
    bool FileExists(const std::string& path) override
    {
        return Locked([&] { return files.FileExists(path); });
    }
    platform::Result MoveFile(const std::string& from, const std::string& to) override
    {
        return Locked([&] { return files.MoveFile(from, to); });
    }
    bool RemoveFile(const std::string& path) override
    {
        return Locked([&] { return files.RemoveFile(path); });
    }
    bool DirectoryExists(const std::string& path) override
    {
        return Locked([&] { return files.DirectoryExists(path); });
    }
    platform::Result CreateDirectories(const std::string& path) override
    {
        return Locked([&] { return files.CreateDirectories(path); });
    }
    std::vector<std::string> FileNames(const std::string& folder) override
    {
        return Locked([&] { return files.FileNames(folder); });
    }
    void Put(const std::string& path, const std::string& data)
    {
        Locked([&] { files.files[path] = data; });
    }
};

// Starts each worker on a std::jthread of its own, as the program object does. Converters are
// not ended by it: each runs to its end.
class ThreadHost final : public downloads::WorkerHost {
public:
    ~ThreadHost() override { JoinAll(); }
    bool StartWorker(std::function<void(std::stop_token)> body) override
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        ++running_;
        threads_.emplace_back([this, body = std::move(body)](std::stop_token stop) {
            body(std::move(stop));
            const std::lock_guard ended(mutex_);
            --running_;
            idle_.notify_all();
        });
        return true;
    }
    int AddChildProcess(std::function<void()>) override { return 1; }
    void ChildProcessReaped(int) override { }

    // Waits until no worker runs (a worker can only be started from one that still runs, or
    // from the UI thread on the caller's behalf).
    void WaitUntilIdle()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
    }

    // Refuses further workers, asks those that run to stop and joins them all.
    void JoinAll()
    {
        std::vector<std::jthread> threads;
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
            threads.swap(threads_);
        }
        for (auto& thread : threads) {
            thread.request_stop();
        }
        threads.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    bool closed_ = false; // guarded by mutex_
    int running_ = 0; // guarded by mutex_
    std::vector<std::jthread> threads_; // guarded by mutex_
};

// A short real pause, so that the workers' retries interleave.
class SharedPause final : public app::Pause {
public:
    void Wait(std::chrono::milliseconds, std::stop_token) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// Converters that take a few looks to end, counting how many run at once. Each writes its
// output (the last argument, or the one after "-o") as it starts.
class CountingChildren final : public platform::ChildProcesses {
public:
    explicit CountingChildren(LockedFiles& files)
        : files_(files)
    {
    }
    platform::StartedChild Start(
        const std::string&, const std::vector<std::string>& arguments) override
    {
        const auto o = std::find(arguments.begin(), arguments.end(), "-o");
        files_.Put(o != arguments.end() && o + 1 != arguments.end() ? *(o + 1) : arguments.back(),
            "converted");
        struct Child final : platform::ChildProcess {
            CountingChildren& owner;
            int looksLeft = 3;
            std::atomic<bool> killed = false;
            bool counted = true;
            explicit Child(CountingChildren& o)
                : owner(o)
            {
                const int now = ++owner.running;
                int seen = owner.mostAtOnce;
                while (now > seen && !owner.mostAtOnce.compare_exchange_weak(seen, now)) { }
            }
            bool HasEnded() override { return killed || --looksLeft <= 0; }
            void Kill() override { killed = true; }
            platform::ChildEnd Reap() override
            {
                if (counted) {
                    counted = false;
                    --owner.running;
                }
                return {};
            }
            ~Child() override { Reap(); }
        };
        ++started;
        return { std::make_unique<Child>(*this), {} };
    }
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<int> started = 0;

private:
    LockedFiles& files_;
};

} // namespace fakes
