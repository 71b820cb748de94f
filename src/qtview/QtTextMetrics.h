#pragma once

#include "ui/TextMetrics.h"

#include <QFont>
#include <QFontMetrics>

namespace qtview {

// The labels' font: Arial (metric-compatible Liberation Sans on Debian), 11 pixels high.
QFont LabelFont();
QFont BoldLabelFont();

class QtTextMetrics : public ui::TextMetrics {
public:
    QtTextMetrics();
    int TextWidth(std::string_view text) const override;
    int TextHeight() const override;
    int BoldTextWidth(std::string_view text) const override;
    int TextWidthAt(std::string_view text, int pixelHeight) const override;
    int TextHeightAt(int pixelHeight) const override;
    // The style's vertical scroll-bar extent.
    int ScrollBarWidth() const override;

private:
    QFontMetrics metrics_;
    QFontMetrics boldMetrics_;
};

} // namespace qtview
