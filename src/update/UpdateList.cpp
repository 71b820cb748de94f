#include "update/UpdateList.h"

#include "app/TextLines.h"

namespace update {

ListEntry ParseListLine(std::string_view line)
{
    const auto hash = line.find('#');
    if (hash == std::string_view::npos) {
        return {};
    }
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

std::string SizeConversionError(std::string_view sizeText)
{
    return "'" + std::string(sizeText) + "' is not a valid integer value";
}

} // namespace update
