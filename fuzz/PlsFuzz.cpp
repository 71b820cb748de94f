// The PLS reader: any bytes give whole entries in the program's playlist layout.
#include "PlaylistLayoutCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::CheckPlaylistLayout(catalogue::ReadPls(bytes, fuzz::PlaylistContext()));
    return 0;
}
