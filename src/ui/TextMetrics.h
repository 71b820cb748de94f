#pragma once

#include <string_view>

namespace ui {

// Width of a caption in the labels' font (white Arial, 11 pixels). Captions are UTF-8, as the
// program holds all its text.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual int TextWidth(std::string_view text) const = 0;
    virtual int TextHeight() const = 0;
    // The same caption in bold.
    virtual int BoldTextWidth(std::string_view text) const { return TextWidth(text); }
    // The same caption in the labels' face with a font height of pixelHeight; scaled from the
    // usual font unless the toolkit measures it.
    virtual int TextWidthAt(std::string_view text, int pixelHeight) const
    {
        return TextWidth(text) * pixelHeight / kUsualPixelHeight;
    }
    virtual int TextHeightAt(int pixelHeight) const
    {
        return TextHeight() * pixelHeight / kUsualPixelHeight;
    }
    static constexpr int kUsualPixelHeight = 11;
    // The width of a vertical scroll bar, as the toolkit draws it.
    virtual int ScrollBarWidth() const { return 16; }
};

} // namespace ui
