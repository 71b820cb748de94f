// PLS (.pls): an INI file whose [playlist] section holds FileN=, TitleN= and LengthN= keys,
// numbered from 1; entries go in the order of their numbers.
#include "catalogue/ForeignPlaylist.h"

#include "base/Text.h"

#include <charconv>
#include <map>
#include <optional>

namespace catalogue {
namespace {

using namespace playlist_detail;

// The number after a key's name ("file12" → 12), or none.
std::optional<unsigned long> EntryNumber(std::string_view key, std::string_view name)
{
    if (!key.starts_with(name) || key.size() == name.size()) {
        return std::nullopt;
    }
    const std::string_view digits = key.substr(name.size());
    unsigned long n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return n;
}

struct PlsEntry {
    std::optional<std::string> file;
    std::optional<std::string> title;
};

} // namespace

app::Lines ReadPls(std::string_view bytes, const EntryContext& context)
{
    std::map<unsigned long, PlsEntry> entries;
    // Keys before any section header count too: some programs leave "[playlist]" out.
    bool inPlaylist = true;
    for (const std::string& raw : TextLinesOf(bytes)) {
        const std::string_view line = app::Trimmed(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inPlaylist = line.size() >= 2 && line.back() == ']'
                && app::AsciiLower(app::Trimmed(line.substr(1, line.size() - 2))) == "playlist";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inPlaylist || equals == std::string_view::npos) {
            continue;
        }
        const std::string key = app::AsciiLower(app::Trimmed(line.substr(0, equals)));
        const std::string_view value = app::Trimmed(line.substr(equals + 1));
        // The first of two equal keys counts.
        if (const auto n = EntryNumber(key, "file")) {
            auto& file = entries[*n].file;
            file = file.value_or(std::string(value));
        } else if (const auto t = EntryNumber(key, "title")) {
            auto& title = entries[*t].title;
            title = title.value_or(std::string(value));
        }
    }

    app::Lines out;
    for (const auto& [number, entry] : entries) {
        if (!entry.file) {
            continue;
        }
        const std::string address = ResolveEntry(*entry.file, context, Relative::Path);
        if (!address.empty()) {
            AddEntry(out, entry.title.value_or(""), address);
        }
    }
    return out;
}

} // namespace catalogue
