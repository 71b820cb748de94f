/*
 * Takes an ICY radio stream apart into sound and metadata, reads the song title from a metadata
 * block, and judges an answer by its content type. Splitter moves through sound, length byte and
 * block in a circle and keeps its place between Feed calls, so the stream may arrive in pieces of
 * any size. StreamTitle reads one whole block, and SplitSongName divides a title into two names.
 * The functions outside Splitter keep no state.
 */
#include "catalogue/IcyMetadata.h"

#include "base/Ansi.h"
#include "base/Text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace catalogue::icy {
namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The media type without parameters, in lower case: "audio/mpeg" of "Audio/MPEG; x=1".
std::string MediaType(std::string_view contentType)
{
    const std::size_t end = contentType.find(';');
    return app::AsciiLower(app::Trimmed(contentType.substr(0, end), " \t"));
}

} // namespace

Splitter::Splitter(std::size_t interval)
    : interval_(interval)
    , left_(interval)
{
}

void Splitter::Feed(std::string_view bytes, Sink& sink)
{
    // An interval of 0 means a stream without metadata: there is no length byte to look for, and
    // everything is sound.
    if (interval_ == 0) {
        if (!bytes.empty()) {
            sink.Sound(bytes);
        }
        return;
    }
    while (!bytes.empty()) {
        switch (part_) {
        case Part::Sound: {
            // Sound is passed on as it comes, so one interval may reach the sink in several calls.
            const std::size_t take = std::min(left_, bytes.size());
            sink.Sound(bytes.substr(0, take));
            bytes.remove_prefix(take);
            left_ -= take;
            if (left_ == 0) {
                part_ = Part::Length;
            }
            break;
        }
        case Part::Length:
            // The length byte counts units of 16 bytes: 3 announces 48 bytes, and 255, the
            // largest, 4080. The cast keeps bytes from 0x80 up from turning negative.
            left_ = static_cast<unsigned char>(bytes.front()) * std::size_t { 16 };
            bytes.remove_prefix(1);
            block_.clear();
            // A length of 0 means no block: the sink gets no Metadata call, and a full interval of
            // sound follows.
            part_ = left_ == 0 ? Part::Sound : Part::Block;
            if (left_ == 0) {
                left_ = interval_;
            }
            break;
        case Part::Block: {
            const std::size_t take = std::min(left_, bytes.size());
            block_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            left_ -= take;
            if (left_ == 0) {
                // A block is handed over only when its last byte is in, with any padding still on
                // it.
                sink.Metadata(block_);
                part_ = Part::Sound;
                left_ = interval_;
            }
            break;
        }
        }
    }
}

std::optional<std::string> StreamTitle(std::string_view block)
{
    // The padding must go first, or the tests for a closing quote at the block's end would fail.
    while (!block.empty() && block.back() == '\0') {
        block.remove_suffix(1);
    }
    // Key='value'; pairs, one after the other. A value may hold an apostrophe itself ("Guns N'
    // Roses"), so it ends only at "';" before the next key or the end; the last pair may lack
    // its ";".
    std::optional<std::string> title;
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t keyStart = at;
        while (at < block.size() && IsAsciiLetter(block[at])) {
            ++at;
        }
        // Text out of form gives up the whole block, even when a title was already found.
        if (at == keyStart || block.substr(at, 2) != "='") {
            return std::nullopt;
        }
        const std::string_view key = block.substr(keyStart, at - keyStart);
        at += 2;
        std::size_t end = std::string_view::npos;
        for (std::size_t quote = block.find("';", at); quote != std::string_view::npos;
             quote = block.find("';", quote + 1)) {
            // In "StreamTitle='a'; b';" the first "';" is followed by a blank and stays in the
            // value; the second ends the block, so the title is "a'; b".
            if (quote + 2 == block.size() || IsAsciiLetter(block[quote + 2])) {
                end = quote;
                break;
            }
        }
        std::size_t next = end + 2;
        if (end == std::string_view::npos) {
            // The second test turns down a block that stops right after the opening quote, which
            // would otherwise serve as the closing one too.
            if (block.back() != '\'' || block.size() - 1 < at) {
                return std::nullopt;
            }
            end = block.size() - 1;
            next = block.size();
        }
        const std::string_view value = block.substr(at, end - at);
        if (std::any_of(value.begin(), value.end(),
                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; })) {
            return std::nullopt;
        }
        // The first title counts, but the loop goes on, so that later pairs are still checked.
        if (key == "StreamTitle" && !title) {
            title = app::IsValidUtf8(value) ? std::string(value) : app::AnsiToUtf8(value);
        }
        at = next;
    }
    // StreamTitle='' gives an empty string, while a block without that key gives nullopt.
    return title;
}

SongName SplitSongName(std::string_view streamTitle)
{
    const std::size_t dash = streamTitle.find(" - ");
    // The first " - " divides: "A - B - C" gives "A" and "B - C". If either side would be empty,
    // the whole text goes into the second field.
    if (dash == std::string_view::npos || dash == 0 || dash + 3 == streamTitle.size()) {
        return { {}, std::string(streamTitle) };
    }
    return { std::string(streamTitle.substr(0, dash)), std::string(streamTitle.substr(dash + 3)) };
}

bool IsSoundAnswer(std::string_view contentType, bool icyHeaders)
{
    const std::string type = MediaType(contentType);
    // Playlists under an audio type name the stream; the player reads them itself.
    static constexpr std::array<std::string_view, 4> kPlaylists { "audio/x-mpegurl",
        "audio/mpegurl", "audio/x-scpls", "application/vnd.apple.mpegurl" };
    // Must come before the test below, which would take "audio/x-scpls" for sound by its "audio/".
    if (std::find(kPlaylists.begin(), kPlaylists.end(), type) != kPlaylists.end()) {
        return false;
    }
    return icyHeaders || type.starts_with("audio/") || type == "application/ogg";
}

std::string RequestAddress(std::string_view address)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    address = address.substr(0, address.find('#'));
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" is not escaped, so an address that is already encoded stays valid: "a b%20c" becomes
        // "a%20b%20c".
        if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>' || c == '`') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string SongExtension(std::string_view contentType)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes { {
        { "audio/mpeg", ".mp3" },
        { "audio/mp3", ".mp3" },
        { "audio/mpeg3", ".mp3" },
        { "audio/aac", ".aac" },
        { "audio/aacp", ".aac" },
        { "audio/x-aac", ".aac" },
        { "application/ogg", ".ogg" },
        { "audio/ogg", ".ogg" },
        { "audio/opus", ".opus" },
        { "audio/flac", ".flac" },
    } };
    const std::string type = MediaType(contentType);
    for (const auto& [name, extension] : kTypes) {
        // The whole type must match once its parameters are gone: "Audio/AACP; x=1" gives ".aac",
        // and an unlisted type gives "".
        if (type == name) {
            return std::string(extension);
        }
    }
    return {};
}

} // namespace catalogue::icy
