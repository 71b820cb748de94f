#pragma once

#include "platform/ProgramLookup.h"

namespace platform {

// Regular files this user may execute and this system can run (ELF binaries and "#!" scripts);
// the search path is PATH.
class LinuxProgramFiles : public ProgramFiles {
public:
    bool IsExecutableFile(const std::string& path) const override;
    std::vector<std::string> SearchFolders() const override;
    std::string RunningProgram() const override;
};

} // namespace platform
