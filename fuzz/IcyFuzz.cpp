// The station relay's metadata splitter: whatever a station sends, however it is cut into
// pieces, gives the same sound and blocks, and every title read from a block is UTF-8.
// Input: two bytes of interval (0: no metadata), then the station's bytes.
#include "base/Ansi.h"
#include "catalogue/IcyMetadata.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

class Collect final : public catalogue::icy::Splitter::Sink {
public:
    void Sound(std::string_view bytes) override { sound.append(bytes); }
    void Metadata(std::string_view block) override
    {
        if (block.empty() || block.size() % 16 != 0 || block.size() > 255 * 16) {
            std::abort();
        }
        blocks += std::to_string(block.size()) + ":";
        blocks.append(block);
        if (const std::optional<std::string> title = catalogue::icy::StreamTitle(block)) {
            if (!app::IsValidUtf8(*title)) {
                std::abort();
            }
            static_cast<void>(catalogue::icy::SplitSongName(*title));
        }
    }
    std::string sound;
    std::string blocks;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 1 << 16) {
        return 0;
    }
    const std::size_t interval = (std::size_t { data[0] } << 8 | data[1]) % 2048;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    Collect whole;
    catalogue::icy::Splitter(interval).Feed(bytes, whole);

    Collect pieces;
    catalogue::icy::Splitter splitter(interval);
    std::uint32_t state = static_cast<std::uint32_t>(size);
    for (std::size_t at = 0; at < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = 1 + (state >> 16) % 97;
        splitter.Feed(bytes.substr(at, piece), pieces);
        at += piece;
    }
    if (whole.sound != pieces.sound || whole.blocks != pieces.blocks) {
        std::abort();
    }
    // Every byte is sound, a length byte, or a block's.
    if (interval == 0 && whole.sound != bytes) {
        std::abort();
    }
    if (whole.sound.size() > bytes.size()) {
        std::abort();
    }
    return 0;
}
