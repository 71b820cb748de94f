#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

using Lines = std::vector<std::string>;

// Splits a text file into lines: CR LF, a lone CR and a lone LF each end a line, a break
// after the last line adds no empty line, and a NUL ends the text.
Lines SplitLines(std::string_view text);

// The lines of a text file as the program holds them: decoded to UTF-8 (app::DecodeFileText),
// then split as above.
Lines ReadLines(std::string_view fileBytes);

// The file form of a list of lines: every line followed by CR LF.
std::string JoinLines(const Lines& lines);

// A whole decimal integer with an optional sign, nothing else; nullopt for anything else or
// a value outside int.
std::optional<int> ParseDecimal(std::string_view text);

// The line at index, or an empty line past the end: a block cut short reads as empty lines.
const std::string& LineAt(const Lines& lines, std::size_t index);

// The text from the n-th character on (1-based, as the stored files number their columns);
// empty when the line is shorter.
std::string_view From(std::string_view line, std::size_t firstCharacter);

} // namespace app
