#pragma once

#include <string>

namespace platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal message box with an OK button; text is single-byte program text.
    virtual void ShowMessage(const std::string& ansiText) = 0;
};

} // namespace platform
