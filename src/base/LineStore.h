#pragma once

#include "base/TextLines.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The lines of a text file as the program reads them (ReadLines), held as the file's text once
// and a byte of length per line: a hundred thousand entries cost little more than their file.
// Immutable once made.
class LineStore {
public:
    LineStore() = default;
    // Takes the file's bytes: UTF-8 as it is, anything else decoded from Windows-1252 first.
    explicit LineStore(std::string fileBytes);
    // Lines made elsewhere (another program's playlist in our layout). A line break inside a
    // line would cut it in two when read back, so it reads as a blank.
    static LineStore FromLines(const Lines& lines);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](std::size_t index) const;
    Lines ToLines() const;

    // Walks the lines in order, each step at the cost of one line.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const { return store_->LineFrom(index_, start_); }
        const_iterator& operator++()
        {
            start_ += store_->Length(index_, start_);
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        std::size_t Index() const { return index_; }

    private:
        friend class LineStore;
        const_iterator(const LineStore* store, std::size_t index, std::size_t start)
            : store_(store)
            , index_(index)
            , start_(start)
        {
        }

        const LineStore* store_ = nullptr;
        std::size_t index_ = 0;
        std::size_t start_ = 0;
    };
    const_iterator begin() const { return At(0); }
    const_iterator end() const { return { this, size(), text_.size() }; }
    // The walk from the line at index on (end() past the last line).
    const_iterator At(std::size_t index) const;

private:
    void Index();
    std::size_t Start(std::size_t index) const;
    // The length of the line starting at start, with its break.
    std::size_t Length(std::size_t index, std::size_t start) const;
    std::string_view LineFrom(std::size_t index, std::size_t start) const;

    // A checkpoint every this many lines; the lines between are found by their lengths.
    static constexpr std::size_t kStride = 64;
    static constexpr std::uint8_t kLong = 255;

    std::string text_;
    std::size_t count_ = 0;
    // Where every kStride-th line starts.
    std::vector<std::uint32_t> checkpoints_;
    // Each line's length with its break; kLong for a line that long or longer, which is
    // measured again when asked.
    std::vector<std::uint8_t> lengths_;
};

// The line at index, or an empty line past the end: a block cut short reads as empty lines.
std::string_view LineAt(const LineStore& lines, std::size_t index);

} // namespace app
