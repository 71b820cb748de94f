#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server {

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
    std::string startError;
};

// Runs `program` with `arguments` (no shell), standard input from /dev/null, standard
// output captured, standard error shared with ours, no other descriptor inherited.
// The child leads its own process group, and the whole group is killed before the child
// is reaped, so nothing it started outlives the call. Never waits past `timeout`.
CapturedRun RunCaptured(const std::filesystem::path& program,
    const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
    std::size_t outputCapBytes);

// `name` as an executable file on PATH, or a path containing "/" taken as it is.
std::optional<std::filesystem::path> FindProgram(const std::string& name);

} // namespace server
