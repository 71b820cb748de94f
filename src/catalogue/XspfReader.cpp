// XSPF (.xspf): XML, <playlist><trackList><track> with <location> (a URI; the first usable one
// of a track counts) and <title>. Read with expat: it does the encodings, character references
// and malformed input; only what a playlist needs is taken from its events.
#include "catalogue/ForeignPlaylist.h"

#include <expat.h>

#include <algorithm>
#include <vector>

namespace catalogue {
namespace {

using namespace playlist_detail;

// The elements that matter, by their place: playlist > trackList > track > location | title.
enum class Element { Playlist, TrackList, Track, Location, Title, Other };

// Longer titles or addresses are cut here: nothing real comes close, and a hostile file cannot
// make one entry hold the whole input twice over.
constexpr std::size_t kMaxField = 64 * 1024;

struct Reader {
    const EntryContext* context = nullptr;
    XML_Parser parser = nullptr;
    app::Lines out;
    std::vector<Element> open;
    std::vector<std::string> locations;
    std::string title;
    std::string* text = nullptr; // the field that character data goes to, if any
};

// The name without its namespace: expat reports "namespace-URI|local" with the separator
// below, and a plain name without one.
std::string_view LocalName(const XML_Char* name)
{
    const std::string_view n(name);
    const std::size_t bar = n.find_last_of('|');
    return bar == std::string_view::npos ? n : n.substr(bar + 1);
}

Element Classify(const std::vector<Element>& open, std::string_view name)
{
    const Element parent = open.empty() ? Element::Other : open.back();
    if (open.empty() && name == "playlist") {
        return Element::Playlist;
    }
    if (parent == Element::Playlist && name == "trackList") {
        return Element::TrackList;
    }
    if (parent == Element::TrackList && name == "track") {
        return Element::Track;
    }
    if (parent == Element::Track && name == "location") {
        return Element::Location;
    }
    if (parent == Element::Track && name == "title") {
        return Element::Title;
    }
    return Element::Other;
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** /*attributes*/)
{
    auto& r = *static_cast<Reader*>(data);
    const Element e = Classify(r.open, LocalName(name));
    r.open.push_back(e);
    if (e == Element::Track) {
        r.locations.clear();
        r.title.clear();
    } else if (e == Element::Location) {
        r.locations.emplace_back();
        r.text = &r.locations.back();
    } else if (e == Element::Title) {
        r.title.clear();
        r.text = &r.title;
    }
}

void XMLCALL OnEnd(void* data, const XML_Char* /*name*/)
{
    auto& r = *static_cast<Reader*>(data);
    if (r.open.empty()) {
        return;
    }
    const Element e = r.open.back();
    r.open.pop_back();
    if (e == Element::Location || e == Element::Title) {
        r.text = nullptr;
    } else if (e == Element::Track) {
        for (const std::string& location : r.locations) {
            const std::string address = ResolveEntry(location, *r.context, Relative::UriReference);
            if (!address.empty()) {
                AddEntry(r.out, r.title, address);
                break;
            }
        }
    }
}

void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    auto& r = *static_cast<Reader*>(data);
    if (r.text != nullptr && length > 0) {
        const std::size_t room = kMaxField - std::min(kMaxField, r.text->size());
        r.text->append(text, std::min(room, static_cast<std::size_t>(length)));
    }
}

// A playlist has no use for entity declarations; refusing them outright keeps entity
// expansion attacks out whatever the library's own limits are.
void XMLCALL OnEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
    const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    XML_StopParser(static_cast<Reader*>(data)->parser, XML_FALSE);
}

} // namespace

app::Lines ReadXspf(std::string_view bytes, const EntryContext& context)
{
    Reader reader;
    reader.context = &context;
    reader.parser = XML_ParserCreateNS(nullptr, '|');
    if (reader.parser == nullptr) {
        return {};
    }
    XML_SetUserData(reader.parser, &reader);
    XML_SetElementHandler(reader.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(reader.parser, OnText);
    XML_SetEntityDeclHandler(reader.parser, OnEntityDeclaration);
    // No external entity or DTD is ever fetched (expat's default, said here on purpose).
    XML_SetParamEntityParsing(reader.parser, XML_PARAM_ENTITY_PARSING_NEVER);

    // Fed in pieces: the library counts lengths in int. Whatever was read before a fault in
    // the file is kept, as far as whole tracks go.
    constexpr std::size_t kPiece = 1 << 20;
    do {
        const std::size_t n = std::min(kPiece, bytes.size());
        const bool last = n == bytes.size();
        if (XML_Parse(reader.parser, bytes.data(), static_cast<int>(n), last ? XML_TRUE : XML_FALSE)
            != XML_STATUS_OK) {
            break;
        }
        bytes.remove_prefix(n);
    } while (!bytes.empty());
    XML_ParserFree(reader.parser);
    return std::move(reader.out);
}

} // namespace catalogue
