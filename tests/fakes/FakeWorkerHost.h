#pragma once

#include "downloads/DownloadContext.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

namespace app {

// A converter's end as a failed check shows it.
inline void PrintTo(const ConverterEnd& end, std::ostream* os)
{
    static const char* const kWays[] = { "Ended", "NotFound", "NotStarted", "Stopped" };
    *os << kWays[static_cast<int>(end.way)] << " (" << platform::Described(end.child) << ")";
    if (!end.error.empty()) {
        *os << " \"" << end.error << '"';
    }
}

} // namespace app

namespace fakes {

// Records what workers ask of the program object; workers started through it run at once.
class FakeWorkerHost final : public downloads::WorkerHost {
public:
    bool StartWorker(std::function<void(std::stop_token)> body) override
    {
        ++startedWorkers;
        body(std::stop_token {});
        return true;
    }
    int AddChildProcess(std::function<void()> end) override
    {
        const std::lock_guard lock(mutex);
        ends.push_back(std::move(end));
        return static_cast<int>(ends.size());
    }
    void ChildProcessReaped(int id) override
    {
        const std::lock_guard lock(mutex);
        reaped.push_back(id);
    }

    std::mutex mutex;
    int startedWorkers = 0;
    std::vector<std::function<void()>> ends; // guarded by mutex
    std::vector<int> reaped; // guarded by mutex
};

// A pause that takes no time: the test counts the pauses and acts between them.
class FakePause final : public app::Pause {
public:
    void Wait(std::chrono::milliseconds time, std::stop_token) override
    {
        std::function<void(int)> hook;
        int number = 0;
        {
            const std::lock_guard lock(mutex);
            waits.push_back(time);
            number = static_cast<int>(waits.size());
            hook = onWait;
        }
        if (hook) {
            hook(number);
        }
    }

    std::mutex mutex;
    std::vector<std::chrono::milliseconds> waits; // guarded by mutex
    std::function<void(int wait)> onWait; // runs on the waiting thread, with the wait's number
};

} // namespace fakes
