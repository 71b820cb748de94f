#pragma once

#include "ui/Controls.h"

namespace catalogue {

// The external player window; created hidden at start.
class TForm2 : public ui::Form {
public:
    explicit TForm2(ui::TextMetrics& metrics)
        : ui::Form("TForm2", "Zintaro", 400, 330, metrics)
    {
    }
};

} // namespace catalogue
