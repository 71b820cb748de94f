#pragma once

#include "platform/Shell.h"

namespace platform {

// Documents and addresses open with the desktop's default program through xdg-open, started
// with an argument vector, so an address is never read by a shell.
class LinuxShell : public Shell {
public:
    Result OpenDocument(const std::string& documentOrAddress) override;
};

} // namespace platform
