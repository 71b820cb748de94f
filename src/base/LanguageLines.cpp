#include "base/LanguageLines.h"

#include "base/ShippedEnglish.h"
#include "base/Text.h"
#include "platform/Files.h"

#include <algorithm>
#include <string_view>

namespace app {
namespace {

// Text holds no control character but the tab; anything else is a damaged or binary file.
bool IsText(std::string_view line)
{
    return std::none_of(line.begin(), line.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

// The file of the folder named like name but for the letter case, or "" without one. A file
// system that tells letter cases apart can hold several; the first in sorted order is taken.
std::string CaseInsensitiveMatch(
    platform::Files& files, const std::string& folder, const std::string& name)
{
    const std::string wanted = AsciiLower(name);
    std::vector<std::string> names = files.FileNames(folder);
    std::sort(names.begin(), names.end());
    for (const auto& candidate : names) {
        if (AsciiLower(candidate) == wanted) {
            return candidate;
        }
    }
    return {};
}

} // namespace

const Lines& LanguageLines::ShippedEnglish()
{
    static const Lines lines = ReadLines(std::string_view(
        reinterpret_cast<const char*>(kShippedEnglishTlf), sizeof kShippedEnglishTlf));
    return lines;
}

void LanguageLines::Load(
    platform::Files& files, const std::string& programFolder, const std::string& languageName)
{
    Load(files, std::vector<std::string> { programFolder }, languageName);
}

void LanguageLines::Load(platform::Files& files, const std::vector<std::string>& folders,
    const std::string& languageName)
{
    const std::string name = languageName + ".tlf";
    fileName_ = folders.empty() ? name : folders.back() + name;
    for (const std::string& folder : folders) {
        if (files.FileExists(folder + name)) {
            fileName_ = folder + name;
            break;
        }
        if (name.find('/') == std::string::npos) {
            if (const std::string match = CaseInsensitiveMatch(files, folder, name);
                !match.empty()) {
                fileName_ = folder + match;
                break;
            }
        }
    }
    lines_.clear();
    usable_.clear();
    const platform::FileRead read = files.ReadAll(fileName_);
    if (!read.ok) {
        return;
    }
    lines_ = ReadLines(read.data);
    usable_.resize(lines_.size());
    std::transform(lines_.begin(), lines_.end(), usable_.begin(), IsText);

    // The text ends at a NUL (a crash can leave zeros in place of the file's end).
    const std::string_view text(read.data.data(), std::min(read.data.find('\0'), read.data.size()));
    const bool endsWithBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    if (!endsWithBreak && !lines_.empty()
        && lines_.size() < static_cast<std::size_t>(kTableLines)) {
        usable_.back() = false;
    }
}

const std::string* LanguageLines::FileLine(int n) const
{
    const auto i = static_cast<std::size_t>(n);
    return n >= 0 && i < lines_.size() && usable_[i] ? &lines_[i] : nullptr;
}

const std::string& LanguageLines::Text(int n, const std::string& designDefault) const
{
    if (const std::string* line = FileLine(n)) {
        return *line;
    }
    const Lines& shipped = ShippedEnglish();
    return n >= 0 && static_cast<std::size_t>(n) < shipped.size()
        ? shipped[static_cast<std::size_t>(n)]
        : designDefault;
}

const std::string& LanguageLines::Text(int n) const
{
    static const std::string kEmpty;
    if (const std::string* line = FileLine(n); line != nullptr && !line->empty()) {
        return *line;
    }
    const Lines& shipped = ShippedEnglish();
    return n >= 0 && static_cast<std::size_t>(n) < shipped.size()
        ? shipped[static_cast<std::size_t>(n)]
        : kEmpty;
}

} // namespace app
