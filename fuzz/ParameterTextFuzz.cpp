// The parameter-text splitter: any text splits, no argument holds a separating blank or tab
// that no quote protected, and quoting the arguments back the usual way and splitting again
// gives the same arguments.
#include "platform/ParameterText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One argument as a Windows program's parameter text carries it: in quotes, the backslashes
// before a quote and at the end doubled, a quote itself escaped.
std::string Quoted(const std::string& argument)
{
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> arguments = platform::SplitParameterText(text);
    const bool quoted = text.find('"') != std::string_view::npos;
    std::string joined;
    for (const std::string& argument : arguments) {
        if (!quoted && argument.find_first_of(" \t") != std::string::npos) {
            std::abort();
        }
        if (!quoted && argument.empty()) {
            std::abort();
        }
        joined += (joined.empty() ? "" : " ") + Quoted(argument);
    }
    if (platform::SplitParameterText(joined) != arguments) {
        std::abort();
    }
    return 0;
}
