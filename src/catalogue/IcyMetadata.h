#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The titles an internet radio station sends inside its stream (ICY metadata): asked for with
// "Icy-MetaData: 1", the station puts one metadata block after every icy-metaint bytes of
// sound. A block is one length byte (times 16 bytes) and that much text such as
// "StreamTitle='Artist - Title';StreamUrl='';", padded with NULs.
namespace catalogue::icy {

// Splits a station's bytes into its sound and its metadata blocks, in the order they came,
// however the bytes are cut into pieces.
class Splitter {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void Sound(std::string_view bytes) = 0;
        // A block of a length above zero, whole; an empty block says nothing and is not given.
        virtual void Metadata(std::string_view block) = 0;
    };

    // interval 0: the station sends no metadata, every byte is sound.
    explicit Splitter(std::size_t interval);

    void Feed(std::string_view bytes, Sink& sink);

private:
    enum class Part { Sound, Length, Block };
    std::size_t interval_;
    Part part_ = Part::Sound;
    std::size_t left_; // bytes left of the current part
    std::string block_;
};

// The title a metadata block names, as UTF-8 (the station's bytes when they are UTF-8, else
// read as Latin-1 as older stations send it); "" when it names an empty one. nullopt for a
// block that names no title, and for one that is no metadata at all: a block of a bad length
// holds sound or noise, and is dropped whole.
std::optional<std::string> StreamTitle(std::string_view block);

// "Artist - Title" split at its first " - "; a title without one has no artist.
struct SongName {
    std::string artist;
    std::string title;
};
SongName SplitSongName(std::string_view streamTitle);

// What the relay does with a station's answer: plays its sound (audio, or anything with ICY
// headers) through itself, or sends the player to the station (a video, a playlist, a page),
// which then plays it as it would without the relay.
bool IsSoundAnswer(std::string_view contentType, bool icyHeaders);

// A stream's address as a web browser sends it: without its fragment, and with the bytes an
// address may not hold as they are (blanks, quotes, angle brackets, anything beyond ASCII)
// written as %XX.
std::string RequestAddress(std::string_view address);

// The file extension of a song saved from a stream of this content type: ".mp3", ".aac",
// ".ogg", ".opus", ".flac"; "" for a type whose songs cannot be named and are not saved.
std::string SongExtension(std::string_view contentType);

} // namespace catalogue::icy
