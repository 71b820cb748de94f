#include "catalogue/Captures.h"

#include <cstring>

namespace catalogue {

bool SamePicture(const platform::Picture24& a, const platform::Picture24& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return false;
    }
    // Rows are stored without padding, so the whole picture is one run of bytes.
    return a.pixels.empty() || std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

} // namespace catalogue
