#pragma once

#include <string>

namespace platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Opens a document or address with the user's default program. Returns the system's text
    // when it could not be started, else "".
    virtual std::string OpenDocument(const std::string& documentOrAddress) = 0;
};

} // namespace platform
