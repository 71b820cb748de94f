#pragma once

#include <string>
#include <string_view>

namespace app {

// Lower case for the ASCII letters only: the names compared this way (keys, file extensions,
// address schemes, language names) are ASCII, and other bytes stay as they are whatever the
// locale.
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = AsciiLower(c);
    }
    return out;
}

// Blanks, tabs and line ends: what a line read from a file may carry around its text.
inline constexpr std::string_view kBlanks = " \t\r\n";

// The text without the given characters at either end.
constexpr std::string_view Trimmed(std::string_view text, std::string_view blanks = kBlanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace app
