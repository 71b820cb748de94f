#pragma once

#include <string>

namespace platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal message box with an OK button; text is UTF-8.
    virtual void ShowMessage(const std::string& text) = 0;
};

} // namespace platform
