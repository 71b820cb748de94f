#pragma once

#include <string>
#include <string_view>

namespace app {

// The program holds its text as UTF-8, as the system hands out names and paths.
//
// The text files it reads come in two forms: older ones are single-byte Windows-1252, files
// saved by Linux editors are UTF-8. A file that is valid UTF-8 is taken as it is (plain ASCII
// is both); anything else is read as Windows-1252, so existing files keep working.
std::string DecodeFileText(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

// Windows-1252 bytes as UTF-8.
std::string AnsiToUtf8(std::string_view ansi);

} // namespace app
