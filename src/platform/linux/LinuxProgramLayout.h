#pragma once

#include "platform/ProgramLayout.h"

#include <string>

namespace platform {

// Where the executable in executableFolder (ending with "/") lies: whether the user can write
// its folder, whether the shipped data lies beside it or in the package's
// <prefix>/share/zintaro, the package's <prefix>/bin/zintaro when it leads to this very
// executable, and the environment's data folders.
ProgramLayout ReadProgramLayout(const std::string& executableFolder);

} // namespace platform
