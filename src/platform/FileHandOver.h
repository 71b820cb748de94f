#pragma once

#include "platform/Result.h"

#include <optional>
#include <string>

namespace platform {

// Hands a file from a second copy of the program to the copy that runs, privately to the user.
class FileHandOver {
public:
    virtual ~FileHandOver() = default;

    // The running copy: starts taking files. A failure carries the system's text.
    virtual Result Listen() = 0;
    // The descriptor that turns readable when a hand-over waits; -1 when not listening.
    virtual int ListenFd() const = 0;
    // Takes one waiting hand-over and answers it: the absolute path of an existing regular
    // file handed by the same user, else nothing.
    virtual std::optional<std::string> Accept() = 0;

    // A second copy: hands path to the running copy. Succeeds when it took the file, else
    // fails with why not.
    virtual Result Send(const std::string& path) = 0;
};

} // namespace platform
