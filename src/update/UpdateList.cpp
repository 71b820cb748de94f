/*
 * Splits lines of the update list and checks, parses or escapes their two halves; the functions
 * keep no state, so the caller must test a name before using it as a path.
 */
#include "update/UpdateList.h"

#include "base/TextLines.h"

namespace update {

ListEntry ParseListLine(std::string_view line)
{
    const auto hash = line.find('#');
    if (hash == std::string_view::npos) {
        return {};
    }
    // Only the first "#" splits: "a#b#12" gives the name "a" and the size text "b#12".
    return { std::string(line.substr(0, hash)), std::string(line.substr(hash + 1)) };
}

bool LeavesProgramFolder(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    if (name.front() == '/' || name.front() == '\\') {
        return true;
    }
    if (name.size() >= 2 && name[1] == ':') {
        return true;
    }
    std::size_t start = 0;
    for (;;) {
        const auto end = name.find_first_of("/\\", start);
        const auto part
            = name.substr(start, end == std::string_view::npos ? name.npos : end - start);
        // Whole parts are compared, so "a/../b" is caught while "a/..b" passes.
        if (part == "..") {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        start = end + 1;
    }
}

std::optional<int> ParseListedSize(std::string_view sizeText)
{
    return app::ParseDecimal(sizeText);
}

std::string RequestPathOf(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string path;
    for (const char c : name) {
        // Where char is signed, 0xC3 would be negative and index kHex out of range; as unsigned it
        // gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '%' || c == '?' || c == '#') {
            path += '%';
            path += kHex[byte >> 4];
            path += kHex[byte & 0x0f];
        } else {
            path += c;
        }
    }
    return path;
}

std::string SizeConversionError(std::string_view sizeText)
{
    return "'" + std::string(sizeText) + "' is not a valid integer value";
}

} // namespace update
