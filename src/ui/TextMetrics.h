#pragma once

#include <string_view>

namespace ui {

// Width of a caption in the labels' font (white Arial, 11 pixels). Captions are single-byte
// (Windows-1252) text, as read from the program's files.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual int TextWidth(std::string_view ansiText) const = 0;
    virtual int TextHeight() const = 0;
};

} // namespace ui
