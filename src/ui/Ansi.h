#pragma once

#include <string>
#include <string_view>

namespace ui {

// The program's text files are single-byte Windows-1252 text; the view shows Unicode.
std::string AnsiToUtf8(std::string_view ansi);

} // namespace ui
