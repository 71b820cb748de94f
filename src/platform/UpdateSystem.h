#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// What the updater needs of the system beside the program's files.
class UpdateSystem {
public:
    virtual ~UpdateSystem() = default;
    // A blocking GET of address into targetPath, with the updater's short connection and stall
    // limits. The target appears only when the whole answer arrived with a success status.
    // Any thread.
    [[nodiscard]] virtual bool Download(const std::string& address, const std::string& targetPath)
        = 0;
    // The program is closing: a Download under way ends at once without its target, and every
    // later one fails at once. Any thread.
    virtual void StopTransfers() = 0;
    // The size in bytes of the regular file at path; nothing when there is none.
    virtual std::optional<std::uint64_t> FileSize(const std::string& path) = 0;
    // False for a build that carries no update key: it could accept no file.
    virtual bool HasKey() const = 0;
    // True only when path + ".sig" is a good signature of path's bytes offered under `name` (the
    // listed name) with the build's update key.
    virtual bool Verify(const std::string& path, const std::string& name) = 0;
    // The update list's signing time (seconds since 1970 UTC) when listPath + ".sig" is a good
    // list signature of it; nothing otherwise.
    virtual std::optional<std::int64_t> VerifyList(const std::string& listPath) = 0;
    // Renames partPath over targetPath. A replaced file keeps its permission bits, so an
    // updated helper program stays executable; a new file keeps the part file's. A failure
    // carries the system's text.
    virtual Result Replace(const std::string& partPath, const std::string& targetPath) = 0;
    // Starts the swap script scriptPath with the system shell, detached from this program: a
    // session of its own, the null device for its standard streams, none of this program's
    // descriptors, folder as its working folder, and outside the children that shutdown ends.
    // A failure carries the system's text.
    virtual Result StartSwapScript(const std::string& scriptPath, const std::string& folder) = 0;
    // Ends the first running child process of this program whose executable is called name
    // (letter case aside; "X.exe" also matches "x"). Other programs' processes are never
    // touched. True when one was ended.
    virtual bool KillFirstChild(const std::string& name) = 0;
};

} // namespace platform
