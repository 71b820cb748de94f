/*
 * Walks the text once, building the current argument character by character. Backslashes are
 * counted, not copied, until the next character shows whether they stand before a quote.
 */
#include "platform/ParameterText.h"

namespace platform {

std::vector<std::string> SplitParameterText(std::string_view text)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    // Quotes seen in the current run: 1 means inside a group; 2 closes it; 3 is a literal quote.
    int quotes = 0;
    std::size_t backslashes = 0;

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == ' ' || c == '\t') && quotes == 0) {
            current.append(backslashes, '\\');
            backslashes = 0;
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            continue;
        }
        // Set for quotes too, so an empty pair "" yields an empty argument.
        inArgument = true;
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c != '"') {
            current.append(backslashes, '\\');
            backslashes = 0;
            current += c;
            continue;
        }
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash, and the quote counts as a group mark.
        current.append(backslashes / 2, '\\');
        if (backslashes % 2 == 0) {
            ++quotes;
        } else {
            current += '"';
        }
        backslashes = 0;
        // In "a""b c" the doubled quote reaches 3, so the group ends there and the blank splits:
        // a"b, then c.
        while (i + 1 < text.size() && text[i + 1] == '"') {
            ++i;
            if (++quotes == 3) {
                current += '"';
                quotes = 0;
            }
        }
        if (quotes == 2) {
            quotes = 0;
        }
    }
    current.append(backslashes, '\\');
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

} // namespace platform
