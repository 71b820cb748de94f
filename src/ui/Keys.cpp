/*
 * Gathers typed letters into a search prefix and compares names with it regardless of case. Type
 * decides whether a key continues the last search or begins a new one, and tells the caller
 * whether to pass over the current entry. Text is decoded to code points for both jobs, so that a
 * letter of several bytes counts as one.
 */
#include "ui/Keys.h"

#include <algorithm>

namespace ui {
namespace {

// Decodes UTF-8; a byte that starts no valid sequence stands for itself.
std::u32string Decode(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1
            : (lead & 0xE0) == 0xC0    ? 2
            : (lead & 0xF0) == 0xE0    ? 3
            : (lead & 0xF8) == 0xF0    ? 4
                                       : 0;
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. The bytes C3 A9 give 3, then 3 << 6 | 0x29, which is 0xE9.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Only this one byte is consumed, so decoding picks up again at the very next one.
            out.push_back(lead);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string Encode(const std::u32string& text)
{
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The lower case of the capitals the program's languages and their station names use.
char32_t Lower(char32_t cp)
{
    // 0xD7 is the multiplication sign and 0x3A2 is unassigned, so neither has a small letter.
    if ((cp >= U'A' && cp <= U'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        || (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) || (cp >= 0x410 && cp <= 0x42F)) {
        return cp + 0x20;
    }
    if (cp >= 0x400 && cp <= 0x40F) {
        return cp + 0x50;
    }
    // The small letter of this one lies back in Latin-1, outside the pairs below.
    if (cp == 0x178) {
        return 0xFF;
    }
    // Latin Extended-A pairs capitals and small letters, capital first, with two shifts of
    // the pairing around the letters without a partner.
    const bool evenPairs
        = (cp >= 0x100 && cp <= 0x137 && cp != 0x130) || (cp >= 0x14A && cp <= 0x177);
    const bool oddPairs = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    // For example, 0x100 is even and becomes 0x101, while 0x141 is odd and becomes 0x142.
    if ((evenPairs && cp % 2 == 0) || (oddPairs && cp % 2 == 1)) {
        return cp + 1;
    }
    return cp;
}

} // namespace

TypeAhead::Search TypeAhead::Type(std::string_view text, std::uint64_t timeMs, bool hasCurrent)
{
    Search search;
    const std::u32string letters = Decode(text);
    // The pause is measured from the previous key, not the first. The order check comes before the
    // subtraction, which is unsigned and would wrap if the time ran backwards.
    const bool goesOn
        = typedBefore_ && !letters.empty() && timeMs >= lastMs_ && timeMs - lastMs_ <= kIntervalMs;
    typedBefore_ = true;
    lastMs_ = timeMs;
    if (goesOn) {
        typed_ += letters;
    } else {
        typed_ = letters;
        search.skipCurrent = hasCurrent;
    }
    // Typing s twice within the interval counts as a repeat, but s then S does not, since case
    // matters here. A different letter afterwards ends the repeat, and the whole typed text is the
    // prefix again.
    if (typed_.size() > 1 && std::all_of(typed_.begin(), typed_.end(), [&](char32_t c) {
            return c == typed_.back();
        })) {
        search.sameLetter = true;
        search.skipCurrent = true;
    }
    search.typed = Encode(typed_);
    return search;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    const std::u32string t = Decode(text);
    const std::u32string p = Decode(prefix);
    // Lengths are in code points, and this check keeps t[i] below in range. An empty prefix
    // matches every text.
    if (p.size() > t.size()) {
        return false;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (Lower(t[i]) != Lower(p[i])) {
            return false;
        }
    }
    return true;
}

} // namespace ui
