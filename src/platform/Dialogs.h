#pragma once

#include <optional>
#include <string>

namespace platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal message box with an OK button; text is UTF-8.
    virtual void ShowMessage(const std::string& text) = 0;
    // A modal open-file dialog with the system's title and start folder. filter holds pairs
    // "description|pattern", all joined by "|"; the first pair is preselected. The chosen
    // path, or nothing when the user cancelled (as does a program without dialogs).
    virtual std::optional<std::string> OpenFile(const std::string& /*filter*/)
    {
        return std::nullopt;
    }
};

} // namespace platform
