#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What program lookup needs of the system.
class ProgramFiles {
public:
    virtual ~ProgramFiles() = default;
    // A file this user may start and this system can run (not, say, a Windows program).
    virtual bool IsExecutableFile(const std::string& path) const = 0;
    // The folders of the search path, in order.
    virtual std::vector<std::string> SearchFolders() const = 0;
    // The real path of the running executable, whatever it is called and however it was
    // started (a link, a relative path); "" when the system cannot tell.
    virtual std::string RunningProgram() const = 0;
};

// `name` as an executable file in the first search folder that has it. A name holding "/" is a
// path and is taken as it is; empty search entries (the working folder) are skipped.
std::optional<std::string> FindOnSearchPath(const std::string& name, const ProgramFiles& files);

// An outside program the documents name as "X.exe" in the program folder (which ends with the
// separator): that exact file when it is there and runs here, else the lower-case name without
// ".exe" in the program folder, then on the search path (the system's packaged ffmpeg,
// mencoder). A Windows converter copied into the program folder is passed over.
std::optional<std::string> LocateOutsideProgram(
    const std::string& programFolder, const std::string& windowsName, const ProgramFiles& files);

} // namespace platform
