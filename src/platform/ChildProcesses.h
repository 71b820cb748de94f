#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A program this program started: it leads its own process group, so ending it ends whatever
// it started too. Kill may come from another thread than the one that polls and reaps.
class ChildProcess {
public:
    virtual ~ChildProcess() = default; // kills and reaps a child that was not reaped yet
    // True once the child has ended; it stays unreaped until Reap.
    virtual bool HasEnded() = 0;
    // Ends the child and its whole process group; nothing once it has been reaped.
    virtual void Kill() = 0;
    // Waits for the child to end, ends what is left of its group, and collects it. The exit
    // code, or nothing when a signal ended it.
    virtual std::optional<int> Reap() = 0;
};

struct StartedChild {
    std::unique_ptr<ChildProcess> process; // null when the start failed
    std::string error; // the system's text when the start failed
};

class ChildProcesses {
public:
    virtual ~ChildProcesses() = default;
    // Starts `program` (a path) with `arguments` and no shell, standard input and output on the
    // null device, no time limit.
    virtual StartedChild Start(
        const std::string& program, const std::vector<std::string>& arguments)
        = 0;
};

} // namespace platform
