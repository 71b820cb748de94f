#pragma once

#include "ui/Controls.h"

namespace downloads {

// The downloads window; created hidden at start.
class TForm6 : public ui::Form {
public:
    explicit TForm6(ui::TextMetrics& metrics)
        : ui::Form("TForm6", "Downloads", 520, 300, metrics)
    {
    }
};

} // namespace downloads
