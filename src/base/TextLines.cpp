/*
 * Turns the bytes of a text file into UTF-8 lines and back, and picks numbers and columns out of
 * such lines. ReadLines settles the encoding and leaves the cutting to SplitLines; JoinLines ends
 * each line with CR LF whatever break it was read with. Input out of range gives an empty result.
 */
#include "base/TextLines.h"

#include "base/Ansi.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace app {

Lines SplitLines(std::string_view text)
{
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
        text
            = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    }
    Lines lines;
    // One pass to size the list saves the copies of a growing vector on big files.
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    const std::size_t n = text.size();
    // A break at the very end leaves start at n, so "a\n" gives one line and "a\n\n" gives two,
    // the second empty.
    while (start < n) {
        std::size_t end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n') {
            ++end;
        }
        lines.emplace_back(text.substr(start, end - start));
        if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') {
            start = end + 2;
        } else {
            start = end + 1;
        }
    }
    return lines;
}

Lines ReadLines(std::string_view fileBytes)
{
    // Plain ASCII, the usual case, is split without a copy.
    if (app::IsValidUtf8(fileBytes)) {
        return SplitLines(fileBytes);
    }
    return SplitLines(app::AnsiToUtf8(fileBytes));
}

std::string JoinLines(const Lines& lines)
{
    std::size_t size = 0;
    for (const auto& line : lines) {
        size += line.size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::optional<int> ParseDecimal(std::string_view text)
{
    // from_chars takes a minus but no plus, so the plus goes here; without the second test "+-5"
    // would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // The end test turns down "12x", where from_chars stops early without an error.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

const std::string& LineAt(const Lines& lines, std::size_t index)
{
    // Static, because the caller gets a reference that must outlive this call.
    static const std::string kMissing;
    return index < lines.size() ? lines[index] : kMissing;
}

std::string_view From(std::string_view line, std::size_t firstCharacter)
{
    // Columns count bytes from 1: From("#Uabc", 3) skips 2 and gives "abc".
    const std::size_t skip = firstCharacter - 1;
    return skip < line.size() ? line.substr(skip) : std::string_view();
}

} // namespace app
