#pragma once

#include "platform/ChildProcesses.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Every child this program starts: an argument vector (no shell), no descriptor of ours beyond
// the standard three, the ordinary signal dispositions, and a process group of its own, so that
// ending it ends everything it started.

struct CapturedRun {
    enum class Outcome {
        Exited, // exitCode holds its status
        Signalled,
        TimedOut, // killed at the time limit
        OutputTooLarge, // killed once its output passed the cap
        StartFailed, // startError holds the system's text
    };
    Outcome outcome = Outcome::StartFailed;
    int exitCode = -1;
    std::string output; // standard output, at most the cap
    std::string errorTail; // the end of standard error, when asked for
    std::string startError;
};

// Runs `program` with standard input from /dev/null and standard output captured. Standard
// error is shared with ours, or, with `errorTailBytes` above 0, captured as its last that many
// bytes (a tool's verdict comes last, after any warnings; a chatty one is never cut short).
// The whole group is killed before the child is reaped, so nothing it started outlives the
// call. Never waits past `timeout`.
CapturedRun RunCaptured(const std::filesystem::path& program,
    const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
    std::size_t outputCapBytes, std::size_t errorTailBytes = 0);

// Long-running children such as converters: standard input and output on /dev/null (a
// converter that would ask before overwriting reads end-of-input, and progress output goes
// nowhere), standard error shared with ours, no time limit, no output cap.
class LinuxChildProcesses : public ChildProcesses {
public:
    StartedChild Start(
        const std::string& program, const std::vector<std::string>& arguments) override;
};

// `name` as an executable file on PATH, or a path containing "/" taken as it is.
std::optional<std::filesystem::path> FindProgram(const std::string& name);

} // namespace platform
