#include "base/FileStem.h"

#include <string_view>

namespace downloads {

namespace {

constexpr char kReplacement = '_';

bool RefusedAscii(unsigned char c)
{
    if (c < 0x20 || c == 0x7F) {
        return true;
    }
    return std::string_view("/\\<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

// Length of the well-formed UTF-8 sequence at the start of text (1 to 4), or 0 when the first
// byte does not start one: a stray continuation byte, an overlong form, a surrogate, a value
// past U+10FFFF or a sequence cut short.
std::size_t SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char min2 = 0x80;
    unsigned char max2 = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min2 = lead == 0xE0 ? 0xA0 : 0x80;
        max2 = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min2 = lead == 0xF0 ? 0x90 : 0x80;
        max2 = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < min2 || byte(1) > max2) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string FileStem(std::string_view name)
{
    std::string stem;
    stem.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::string_view rest = name.substr(pos);
        const std::size_t length = SequenceLength(rest);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool c1Control = length == 2 && static_cast<unsigned char>(rest[0]) == 0xC2
            && static_cast<unsigned char>(rest[1]) <= 0x9F;
        const bool refused = length == 0 || c1Control
            || (length == 1 && RefusedAscii(static_cast<unsigned char>(rest[0])));
        const std::size_t taken = length == 0 ? 1 : length;
        const std::size_t added = refused ? 1 : taken;
        if (stem.size() + added > kMaxStemBytes) {
            break;
        }
        if (refused) {
            stem += kReplacement;
        } else {
            stem.append(rest.substr(0, taken));
        }
        pos += taken;
    }
    if (stem.empty() || stem == ".") {
        return std::string(1, kReplacement);
    }
    if (stem == "..") {
        return std::string(2, kReplacement);
    }
    return stem;
}

} // namespace downloads
