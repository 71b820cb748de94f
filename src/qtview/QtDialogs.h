/*
 * Puts the program's messages and open-file questions to the user through toolkit dialogs.
 */
#pragma once

#include "platform/Dialogs.h"

namespace qtview {

class QtDialogs : public platform::Dialogs {
public:
    void ShowMessage(const std::string& text) override;
    std::optional<std::string> OpenFile(const std::string& filter) override;
};

} // namespace qtview
