// M3U and extended M3U (.m3u, .m3u8): one entry a line; "#EXTINF:duration attributes,title"
// names the entry after it, other lines beginning with "#" are comments or directives.
#include "catalogue/ForeignPlaylist.h"

#include "base/Text.h"

namespace catalogue {
namespace {

using namespace playlist_detail;

bool StartsWithIgnoringCase(std::string_view text, std::string_view head)
{
    if (text.size() < head.size()) {
        return false;
    }
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = text[i];
        const char l = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (l != head[i]) {
            return false;
        }
    }
    return true;
}

// The title after the first comma outside a quoted attribute value (tvg-name="a,b" does not
// end the attributes). With an unclosed quote, the first comma of all.
std::string_view ExtinfTitle(std::string_view info)
{
    bool quoted = false;
    for (std::size_t i = 0; i < info.size(); ++i) {
        if (info[i] == '"') {
            quoted = !quoted;
        } else if (info[i] == ',' && !quoted) {
            return info.substr(i + 1);
        }
    }
    const std::size_t comma = info.find(',');
    return comma == std::string_view::npos ? std::string_view() : info.substr(comma + 1);
}

} // namespace

app::Lines ReadM3u(std::string_view bytes, const EntryContext& context)
{
    app::Lines out;
    std::string title;
    for (const std::string& raw : TextLinesOf(bytes)) {
        const std::string_view line = app::Trimmed(raw);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '#') {
            if (StartsWithIgnoringCase(line, "#extinf:")) {
                title = std::string(ExtinfTitle(line.substr(8)));
            }
            continue;
        }
        const std::string address = ResolveEntry(line, context, Relative::Path);
        if (!address.empty()) {
            AddEntry(out, title, address);
        }
        title.clear(); // a title belongs to the one entry after it, kept or not
    }
    return out;
}

} // namespace catalogue
