#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace update {

// One line of the update list: a name, "#", and the server file's size in bytes.
struct ListEntry {
    std::string name; // before the first "#"; empty for a line without one
    std::string sizeText; // after the first "#" to the end of the line
};

ListEntry ParseListLine(std::string_view line);

// Whether a listed name would lead out of the program folder: an absolute name, a drive, or a
// ".." part. "/" and "\" both separate parts, since the list is written for either system.
bool LeavesProgramFolder(std::string_view name);

// The listed size: a whole decimal number within 32 bits with an optional sign; nothing for
// anything else.
std::optional<int> ParseListedSize(std::string_view sizeText);

// A listed name as it goes into the request path: "%", "?", blanks, control characters and bytes
// from 0x80 (UTF-8) as %XX, so that the name cannot turn into a query or an address that the
// transfer refuses; the server decodes it once.
std::string RequestPathOf(std::string_view name);

// What the user is told about a size that is no number.
std::string SizeConversionError(std::string_view sizeText);

} // namespace update
