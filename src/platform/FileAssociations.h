#pragma once

#include "platform/Result.h"

#include <string>

namespace platform {

// Packages (.tsl) and playlists (.tpl) open with the program from the user's desktop.
class FileAssociations {
public:
    virtual ~FileAssociations() = default;
    // Makes both types open with programPath, which gets the file's path as its one argument,
    // and drops any other program the user chose for them. A failure carries the system's
    // text.
    virtual Result RegisterFileTypes(const std::string& programPath) = 0;
};

} // namespace platform
