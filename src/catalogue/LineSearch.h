#pragma once

#include "base/LineStore.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace ui {
class TreeNode;
class TreeView;
} // namespace ui

namespace catalogue {

// The text of a catalogue line: everything after its one-character kind.
inline std::string_view TextOf(std::string_view line)
{
    return app::From(line, 2);
}

inline bool Begins(std::string_view line, std::string_view head)
{
    return line.substr(0, head.size()) == head;
}

// How many siblings before the node carry the same caption.
int NamesakeRank(const ui::TreeView& tree, const ui::TreeNode& node);

// The line of a node named `name` whose lines begin with `kind`, at or after `from`. The first
// of its namesakes is found where it always was, at the first line of any kind with that text;
// a later namesake at the rank-th line of its own kind with that text, so two stations or
// categories of the same name each find their own lines.
std::optional<std::size_t> FindNodeLine(
    const app::LineStore& lines, std::size_t from, std::string_view name, char kind, int rank);

} // namespace catalogue
