#pragma once

#include "platform/Result.h"

#include <string>

namespace platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Opens a document or address with the user's default program. Fails with the system's
    // text when it could not be started.
    virtual Result OpenDocument(const std::string& documentOrAddress) = 0;
};

} // namespace platform
