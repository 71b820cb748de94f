#pragma once

#include "ui/Controls.h"

namespace options {

// The options window; created hidden at start.
class TForm5 : public ui::Form {
public:
    explicit TForm5(ui::TextMetrics& metrics)
        : ui::Form("TForm5", "Optionen", 360, 220, metrics)
    {
    }
};

} // namespace options
