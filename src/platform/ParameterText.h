#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a parameter text written for a Windows program into its arguments, as the Windows
// command-line parser does: blanks and tabs separate arguments outside quotes; quotes group and
// are dropped; 2n backslashes before a quote give n backslashes and the quote opens or closes a
// group, 2n+1 give n backslashes and a literal quote; other backslashes stay as they are; a quote
// doubled inside a group gives a literal quote and ends the group. No shell ever reads the result.
std::vector<std::string> SplitParameterText(std::string_view text);

} // namespace platform
