#pragma once

#include "platform/Dialogs.h"

namespace qtview {

class QtDialogs : public platform::Dialogs {
public:
    void ShowMessage(const std::string& text) override;
};

} // namespace qtview
