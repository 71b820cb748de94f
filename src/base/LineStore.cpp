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

namespace {

// Where the break that ends the line starting at start ends: past CR LF, a lone CR or a lone
// LF, or the end of the text.
std::size_t PastBreak(std::string_view text, std::size_t start)
{
    const std::size_t n = text.size();
    const char* from = text.data() + start;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', n - start));
    const char* cr = static_cast<const char*>(
        std::memchr(from, '\r', static_cast<std::size_t>((lf ? lf : text.data() + n) - from)));
    const char* at = cr ? cr : lf ? lf : text.data() + n;
    const std::size_t end = static_cast<std::size_t>(at - text.data());
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') {
        return end + 2;
    }
    return std::min(end + 1, n);
}

} // namespace

void LineStore::Index()
{
    // A NUL ends the text, as it always has for these files.
    if (const void* nul = std::memchr(text_.data(), '\0', text_.size())) {
        text_.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - text_.data()));
    }
    // Checkpoints are 32 bits: a file the program can show in a tree is far smaller than 4 GiB.
    if (text_.size() > std::numeric_limits<std::uint32_t>::max()) {
        text_.resize(std::numeric_limits<std::uint32_t>::max());
    }
    text_.shrink_to_fit();
    const auto breaks = static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n'));
    lengths_.reserve(breaks + 1);
    checkpoints_.reserve(breaks / kStride + 1);
    for (std::size_t start = 0; start < text_.size();) {
        if (count_ % kStride == 0) {
            checkpoints_.push_back(static_cast<std::uint32_t>(start));
        }
        const std::size_t next = PastBreak(text_, start);
        lengths_.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(next - start, kLong)));
        ++count_;
        start = next;
    }
    lengths_.shrink_to_fit();
    checkpoints_.shrink_to_fit();
}

std::size_t LineStore::Length(std::size_t index, std::size_t start) const
{
    const std::uint8_t length = lengths_[index];
    return length < kLong ? length : PastBreak(text_, start) - start;
}

std::size_t LineStore::Start(std::size_t index) const
{
    std::size_t start = checkpoints_[index / kStride];
    for (std::size_t i = index - index % kStride; i < index; ++i) {
        start += Length(i, start);
    }
    return start;
}

std::string_view LineStore::LineFrom(std::size_t index, std::size_t start) const
{
    std::size_t end = start + Length(index, start);
    // Back over the break that ended the line: CR LF, a lone CR or a lone LF.
    if (end > start && text_[end - 1] == '\n') {
        --end;
    }
    if (end > start && text_[end - 1] == '\r') {
        --end;
    }
    return std::string_view(text_).substr(start, end - start);
}

std::string_view LineStore::operator[](std::size_t index) const
{
    return LineFrom(index, Start(index));
}

LineStore::const_iterator LineStore::At(std::size_t index) const
{
    return index < count_ ? const_iterator(this, index, Start(index)) : end();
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
