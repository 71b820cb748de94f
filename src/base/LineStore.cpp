#include "base/LineStore.h"

#include "base/Ansi.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace app {

LineStore::LineStore(std::string fileBytes)
{
    if (IsValidUtf8(fileBytes)) {
        text_ = std::move(fileBytes);
    } else {
        text_ = AnsiToUtf8(fileBytes);
        std::string().swap(fileBytes);
    }
    Index();
}

LineStore LineStore::FromLines(const Lines& lines)
{
    LineStore store;
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size() + 1;
    }
    store.text_.reserve(size);
    for (const std::string& line : lines) {
        const std::size_t at = store.text_.size();
        store.text_ += line;
        std::replace_if(
            store.text_.begin() + static_cast<std::ptrdiff_t>(at), store.text_.end(),
            [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
        store.text_ += '\n';
    }
    store.Index();
    return store;
}

void LineStore::Index()
{
    // A NUL ends the text, as it always has for these files.
    if (const void* nul = std::memchr(text_.data(), '\0', text_.size())) {
        text_.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - text_.data()));
    }
    // Offsets are 32 bits: a file the program can show in a tree is far smaller than 4 GiB.
    if (text_.size() > std::numeric_limits<std::uint32_t>::max()) {
        text_.resize(std::numeric_limits<std::uint32_t>::max());
    }
    text_.shrink_to_fit();
    const std::size_t n = text_.size();
    starts_.reserve(static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1);
    std::size_t start = 0;
    while (start < n) {
        starts_.push_back(static_cast<std::uint32_t>(start));
        const char* from = text_.data() + start;
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', n - start));
        const char* cr = static_cast<const char*>(
            std::memchr(from, '\r', (lf ? lf : text_.data() + n) - from));
        std::size_t end = cr ? static_cast<std::size_t>(cr - text_.data())
            : lf             ? static_cast<std::size_t>(lf - text_.data())
                             : n;
        if (end < n && text_[end] == '\r' && end + 1 < n && text_[end + 1] == '\n') {
            start = end + 2;
        } else {
            start = end + 1;
        }
    }
    starts_.shrink_to_fit();
}

std::string_view LineStore::operator[](std::size_t index) const
{
    const std::size_t start = starts_[index];
    std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : text_.size();
    // Back over the break that ended the line: CR LF, a lone CR or a lone LF.
    if (end > start && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) {
        --end;
        if (end > start && text_[end] == '\n' && text_[end - 1] == '\r') {
            --end;
        }
    }
    return std::string_view(text_).substr(start, end - start);
}

Lines LineStore::ToLines() const
{
    return Lines(begin(), end());
}

std::string_view LineAt(const LineStore& lines, std::size_t index)
{
    return index < lines.size() ? lines[index] : std::string_view();
}

} // namespace app
