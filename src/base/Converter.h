#pragma once

#include "platform/ChildProcesses.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

namespace platform {
class ProgramFiles;
}

namespace app {

// Where the program keeps the child processes it started, so that its close ends them. Any
// thread.
class ChildRegistry {
public:
    virtual ~ChildRegistry() = default;
    // A child process to end at shutdown (end kills it), and its release once reaped, so an id
    // the system hands out again is never killed. Registered after shutdown began, it is ended
    // at once.
    virtual int AddChildProcess(std::function<void()> end) = 0;
    virtual void ChildProcessReaped(int id) = 0;
};

// The pause between two looks at a converter, or at another worker's conversion.
class Pause {
public:
    virtual ~Pause() = default;
    // Returns after `time`, or earlier once stop is requested.
    virtual void Wait(std::chrono::milliseconds time, std::stop_token stop) = 0;
};

class SleepPause final : public Pause {
public:
    void Wait(std::chrono::milliseconds time, std::stop_token stop) override
    {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop, time, [] { return false; });
    }
};

// How often a converter is looked at, and another worker's conversion waited for.
inline constexpr std::chrono::milliseconds kConverterWatch { 50 };

// How a converter run ended. What a failure means for the files, and what the user is told, is
// the caller's to decide.
struct ConverterEnd {
    enum class Way {
        Ended, // the converter ran to its end; child says how
        NotFound, // no such program in the program folder or on the search path
        NotStarted, // the start failed; error holds the system's text
        Stopped, // the caller asked for its end while it ran: it was ended
    };
    Way way = Way::Ended;
    platform::ChildEnd child; // Ended or Stopped: how the child ended
    std::string error; // NotStarted: the system's text

    // Ran to its end and said it succeeded.
    bool Succeeded() const { return way == Way::Ended && child.Succeeded(); }
    // Ran to its end with an error or by a signal (a full disk, a crash): what it wrote is no
    // whole file.
    bool Failed() const { return way == Way::Ended && !child.Succeeded(); }
    bool operator==(const ConverterEnd&) const = default;
};

// What running a converter needs of the program.
struct ConverterServices {
    platform::ChildProcesses& children;
    const platform::ProgramFiles& programFiles;
    const std::string& programFolder; // ends with the separator
    ChildRegistry& registry;
    Pause& pause;
};

// Asked at every look at the running converter: whether to let it run on.
enum class ConverterWatch { Continue, Stop };

// Runs the outside program the documents name windowsName ("FFMPEG.exe", found as
// platform::LocateOutsideProgram finds it) with the parameter text, without a window or a
// shell, and returns once it has ended and been reaped. Meanwhile it is registered for the
// program's close, and every kConverterWatch `watch` is asked whether it may run on; Stop ends
// it. `stop` only cuts the pauses short: the close ends the child through the registry.
// Blocks the calling thread, whichever it is.
[[nodiscard]] ConverterEnd RunConverter(const ConverterServices& services,
    const std::string& windowsName, const std::string& parameters,
    const std::function<ConverterWatch()>& watch, std::stop_token stop = {});

} // namespace app
