/*
 * Builds the resolver's request by adding the page address to a fixed query, one byte at a time.
 */
#include "base/WebServices.h"

namespace app {

namespace {

bool NeedsEscape(unsigned char byte)
{
    return byte <= 0x20 || byte >= 0x7f || byte == '%' || byte == '#';
}

} // namespace

std::string ResolverRequest(std::string_view serverBase, std::string_view pageAddress)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string request = std::string(serverBase) + "/flv.php?param=";
    for (const char c : pageAddress) {
        // Unsigned, so that the byte 0xC3 gives the digit indexes 12 and 3 ("%C3") and never a
        // negative index.
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            request += '%';
            request += kHex[byte >> 4];
            request += kHex[byte & 0xf];
        } else {
            request += c;
        }
    }
    return request;
}

} // namespace app
