/*
 * Tells apart tree nodes of equal caption: the namesakes before a node among its siblings are
 * counted, and such a count serves as the rank when the catalogue's lines are searched for the
 * node's own.
 */
#include "catalogue/LineSearch.h"

#include "ui/TreeView.h"

namespace catalogue {

int NamesakeRank(const ui::TreeView& tree, const ui::TreeNode& node)
{
    const ui::TreeNode* parent = node.Parent();
    const int count = parent != nullptr ? parent->Count() : tree.RootCount();
    int rank = 0;
    for (int i = 0; i < count; ++i) {
        // The roots are read without making nodes of a playlist's rows.
        if (parent == nullptr ? i == node.Row() : parent->Item(i) == &node) {
            return rank;
        }
        if ((parent != nullptr ? parent->Item(i)->Text() : tree.RootText(i)) == node.Text()) {
            ++rank;
        }
    }
    return rank;
}

std::optional<std::size_t> FindNodeLine(
    const app::LineStore& lines, std::size_t from, std::string_view name, char kind, int rank)
{
    int ownKindSeen = 0;
    for (auto it = lines.At(from); it != lines.end(); ++it) {
        const std::size_t i = it.Index();
        const std::string_view line = *it;
        if (TextOf(line) != name) {
            continue;
        }
        if (rank == 0) {
            return i;
        }
        // The count moves on at lines of the right kind alone: with rank 1 the first such line
        // compares 0 and is passed, the second compares 1 and is returned.
        if (!line.empty() && line.front() == kind && ownKindSeen++ == rank) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace catalogue
