#pragma once

#include "ui/Controls.h"

namespace recording {

// The recording window; created hidden at start.
class TForm4 : public ui::Form {
public:
    explicit TForm4(ui::TextMetrics& metrics)
        : ui::Form("TForm4", "Aufnahme", 330, 250, metrics)
    {
    }
};

} // namespace recording
