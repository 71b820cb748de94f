#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The rules of the player's relay. Servers made for set-top boxes and native players send no
// cross-origin headers, so a player page may not read their HLS playlists and segments, nor a
// resolver's answer, by itself. The program fetches those for the page; the page reaches only
// what it was given: its own stream addresses, the addresses the playlists fetched for it name,
// and the file the resolver named for it, each under an unguessable token of its load.
namespace catalogue::relay {

// The sources of the embeds of a generated player page, in page order, with the character
// references of the attribute value undone.
std::vector<std::string> PageSources(std::string_view pageText);

// An http or https address (letter case of the scheme ignored): the only kind relayed.
bool IsWebAddress(std::string_view address);

// An HLS playlist (it starts with "#EXTM3U") with each address it names, the URI lines and the
// URI="..." attributes of its tags, replaced by what relay gives for it; relay's nullopt leaves
// the address as it is. Everything else, line ends included, stays. nullopt for a text that is
// no HLS playlist.
std::optional<std::string> RewritePlaylist(std::string_view text,
    const std::function<std::optional<std::string>(std::string_view address)>& relay);

// The resolver's answer read for the player: the file on "200" and an http(s) address on the
// next line; otherwise a refusal with the text to show.
struct ResolverAnswer {
    enum class Kind { File, Refusal };
    Kind kind;
    std::string text;
};
ResolverAnswer ReadResolverAnswer(std::string_view body);

// What one relay request asks for.
struct Request {
    enum class Kind {
        Fetch, // the address's data
        Resolve, // the resolver's answer for a video page address
    };
    Kind kind;
    std::string address;
};

// The relay's open page loads. UI thread only.
class Sessions {
public:
    explicit Sessions(std::string videoSiteBase)
        : videoSiteBase_(std::move(videoSiteBase))
    {
    }

    // A page load under token whose page has these sources.
    void Open(const std::string& token, std::vector<std::string> sources);
    // Ends the load: its token answers nothing any more.
    void Close(const std::string& token);

    // What a request of the load asks for, or nullopt for anything it was not given. path "/"
    // with the source as query fetches a web source, "/resolve" resolves a video-site source,
    // and "/N" fetches the address admitted as number N.
    std::optional<Request> Find(
        std::string_view token, std::string_view path, std::string_view query) const;

    // The path under which the load serves an address named by data relayed to it (a playlist,
    // the resolver's answer); empty when the load has ended or the address is no web address.
    std::string Admit(std::string_view token, const std::string& address);

private:
    struct Session {
        std::vector<std::string> sources;
        std::vector<std::string> admitted;
        std::map<std::string, std::size_t, std::less<>> numbers;
    };
    const std::string videoSiteBase_;
    std::map<std::string, Session, std::less<>> sessions_;
};

} // namespace catalogue::relay
