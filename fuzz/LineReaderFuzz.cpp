// The line reader: every byte sequence splits without reading past its end, and joining the
// lines and splitting again gives the same lines; the compact line store reads the same lines.
#include "base/LineStore.h"
#include "base/TextLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const app::Lines lines = app::SplitLines(text);
    if (app::SplitLines(app::JoinLines(lines)) != lines) {
        std::abort();
    }
    if (app::LineStore(std::string(text)).ToLines() != app::ReadLines(text)) {
        std::abort();
    }
    for (const auto& line : lines) {
        app::ParseDecimal(line);
    }
    return 0;
}
