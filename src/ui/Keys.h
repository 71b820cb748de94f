#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// The keys the controls' own rules answer; the view maps the toolkit's keys to these and hands
// every press over whole.
enum class Key {
    Other, // any other key: what it types, if anything, is in KeyPress::text
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Plus,
    Minus,
    Space,
    Enter, // Return or the keypad's Enter
    Escape,
    F4,
    Insert,
    Delete,
};

struct KeyPress {
    Key key = Key::Other;
    // What the key types, UTF-8; empty for a key that types nothing printable.
    std::string text;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    // When, in milliseconds on any steady clock: letters typed close together make one search.
    std::uint64_t timeMs = 0;

    bool Modified() const { return ctrl || alt || meta; }
};

// Letters typed in quick succession look for an entry by the beginning of its caption, as the
// toolkit's lists do: a pause starts a new search, and the same letter again goes on to the
// next entry that begins with it.
class TypeAhead {
public:
    // Letters further apart than this start a new search (the toolkit's default).
    static constexpr std::uint64_t kIntervalMs = 400;

    struct Search {
        std::string typed; // all letters of this search so far
        // The search begins after the current entry: a new search, or the same letter again.
        bool skipCurrent = false;
        bool sameLetter = false; // only one letter typed over and over
    };

    // hasCurrent: whether there is a current entry to begin after.
    Search Type(std::string_view text, std::uint64_t timeMs, bool hasCurrent);

private:
    std::u32string typed_;
    std::uint64_t lastMs_ = 0;
    bool typedBefore_ = false;
};

// Whether text begins with prefix, upper and lower case alike (ASCII, Latin, Greek and
// Cyrillic letters); both UTF-8.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

} // namespace ui
