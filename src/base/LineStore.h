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
// and where each line starts: a hundred thousand entries cost little more than their file.
// Immutable once made.
class LineStore {
public:
    LineStore() = default;
    // Takes the file's bytes: UTF-8 as it is, anything else decoded from Windows-1252 first.
    explicit LineStore(std::string fileBytes);
    // Lines made elsewhere (another program's playlist in our layout). A line break inside a
    // line would cut it in two when read back, so it reads as a blank.
    static LineStore FromLines(const Lines& lines);

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    std::string_view operator[](std::size_t index) const;
    Lines ToLines() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const LineStore* store, std::size_t index)
            : store_(store)
            , index_(index)
        {
        }
        std::string_view operator*() const { return (*store_)[index_]; }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const LineStore* store_ = nullptr;
        std::size_t index_ = 0;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }

private:
    void Index();

    std::string text_;
    // Where each line starts in text_; a line ends at its break, or where the text ends.
    std::vector<std::uint32_t> starts_;
};

// The line at index, or an empty line past the end: a block cut short reads as empty lines.
std::string_view LineAt(const LineStore& lines, std::size_t index);

} // namespace app
