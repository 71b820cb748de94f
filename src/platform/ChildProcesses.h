#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// How a child ended: its exit status, or the signal that ended it (a kill, a crash, a file-size
// limit). Only a child that exited with 0 has done its work.
struct ChildEnd {
    enum class Way { Exited, Signalled };
    Way way = Way::Exited;
    int code = 0; // the exit status, or the signal's number

    bool Succeeded() const { return way == Way::Exited && code == 0; }
    bool operator==(const ChildEnd&) const = default;
};

// "ended with code 1", "ended by signal 9": the end as the user reads it after a program's name.
inline std::string Described(const ChildEnd& end)
{
    return (end.way == ChildEnd::Way::Exited ? "ended with code " : "ended by signal ")
        + std::to_string(end.code);
}

// A program this program started: it leads its own process group, so ending it ends whatever
// it started too. Kill may come from another thread than the one that polls and reaps.
class ChildProcess {
public:
    virtual ~ChildProcess() = default; // kills and reaps a child that was not reaped yet
    // True once the child has ended; it stays unreaped until Reap.
    virtual bool HasEnded() = 0;
    // Ends the child and its whole process group; nothing once it has been reaped.
    virtual void Kill() = 0;
    // Waits for the child to end, ends what is left of its group, and collects it. How it
    // ended; asked again, the same answer.
    virtual ChildEnd Reap() = 0;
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
