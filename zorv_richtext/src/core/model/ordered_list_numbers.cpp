/*
 * Gives each ordered list item its number and the other blocks nullopt. One pass hands the blocks
 * in document order to a Numbering, which remembers the running count of each indent level.
 */
#include "zorv_richtext/ordered_list_numbers.h"

#include "zorv_richtext/block_node.h"

#include <map>

namespace zorv::richtext {
namespace {

class Numbering {
public:
    // Must see the blocks in order. Ordered items at indents 0, 0, 1, 0 get 1, 2, 1, 3.
    std::optional<int> next(const BlockNode &block) {
        const int indent = block.attributes().indent.value_or(0);
        // Any block ends the lists indented deeper than itself, so a later nested list starts at 1
        // again.
        _ordered.erase(_ordered.upper_bound(indent), _ordered.end());
        _count.erase(_count.upper_bound(indent), _count.end());
        const bool isOrderedItem = block.type() == BlockType::listItem && block.as<TextBlockNode>() &&
                                   block.attributes().listType == QStringLiteral("ordered");
        if (!isOrderedItem) {
            // A block that is no ordered item also ends the list at its own indent, but not those
            // further out.
            _ordered.erase(indent);
            _count.erase(indent);
            return std::nullopt;
        }
        const bool continuing = _ordered.count(indent) && _ordered[indent];
        const int number = continuing ? (_count.count(indent) ? _count[indent] : 0) + 1 : 1;
        _count[indent] = number;
        _ordered[indent] = true;
        return number;
    }

private:
    std::map<int, bool> _ordered;
    std::map<int, int> _count;
};

} // namespace

std::vector<std::optional<int>> orderedListNumbersFor(const std::vector<BlockPtr> &blocks) {
    Numbering numbering;
    std::vector<std::optional<int>> numbers;
    numbers.reserve(blocks.size());
    for (const BlockPtr &block : blocks)
        numbers.push_back(numbering.next(*block));
    return numbers;
}

std::vector<std::optional<int>> orderedListNumbersFor(const RichTextDocument &document) {
    Numbering numbering;
    std::vector<std::optional<int>> numbers;
    numbers.reserve(size_t(document.blockCount()));
    document.forEachBlock([&](int, const BlockPtr &block) { numbers.push_back(numbering.next(*block)); });
    return numbers;
}

} // namespace zorv::richtext
