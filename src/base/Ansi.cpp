/*
 * Turns file bytes of unknown encoding into UTF-8. DecodeFileText has the whole input checked
 * first and copies it if it passes; one malformed sequence sends all of it through AnsiToUtf8, so
 * the two readings never mix within a text. AnsiToUtf8 gives each byte one code point, from the
 * table or equal to the byte, and AppendUtf8 encodes it. Empty input counts as valid and stays
 * empty.
 */
#include "base/Ansi.h"

#include <array>
#include <cstdint>

namespace app {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; unassigned bytes map to U+FFFD.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC,
    0xFFFD,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0xFFFD,
    0x017D,
    0xFFFD,
    0xFFFD,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0xFFFD,
    0x017E,
    0x0178,
};

// Three bytes are enough here, as the largest code point passed in is U+FFFD. Byte 0x80 arrives as
// U+20AC and leaves as E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t cp = 0;
        // The smallest value that needs this length: C0 80 decodes to 0, under its least of 0x80,
        // and is refused.
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            more = 1, cp = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, cp = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, cp = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The lead and its followers must all be there: E2 82 at the end leaves 2 bytes with more
        // at 2, and p[2] would lie past the view.
        if (end - p <= more) {
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values beyond Unicode are not UTF-8.
        if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        p += more + 1;
    }
    return true;
}

std::string DecodeFileText(std::string_view bytes)
{
    return IsValidUtf8(bytes) ? std::string(bytes) : AnsiToUtf8(bytes);
}

std::string AnsiToUtf8(std::string_view ansi)
{
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 8);
    for (char c : ansi) {
        // Where char is signed, a high byte is negative and would widen to a huge code point.
        const auto byte = static_cast<std::uint8_t>(c);
        char32_t cp = byte;
        if (byte >= 0x80 && byte < 0xA0) {
            cp = kHighControls[byte - 0x80];
        }
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace app
