// Numbers of ordered-list items across headings, indents, quotes and other blocks.
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/item_utils.h"

#include <gtest/gtest.h>

using namespace zorv::editor;

namespace {

// Blocks from a compact description: "o" an ordered item, "l" a bulleted item,
// "t" body text, "q" an ordered item in a quote, "Q" quote text, "hN" a heading
// of level N, "oN" an ordered heading-level item, "i" an image; a following
// ">N" gives the indent.
ElementList itemUtilsBlocks(const std::vector<std::string> &codes) {
    std::string json = "[";
    for (const std::string &code : codes) {
        if (json.size() > 1)
            json += ',';
        std::string head = code.substr(0, code.find('>'));
        std::string indent = code.find('>') == std::string::npos ? "" : ",\"indent\":" + code.substr(code.find('>') + 1);
        const char kind = head[0];
        const std::string level = head.size() > 1 ? head.substr(1) : "0";
        if (kind == 'i')
            json += R"({"type":"image","level":0})";
        else if (kind == 'o')
            json += R"({"type":"text","level":)" + level + indent + R"(,"text":"x","itemType":"oli"})";
        else if (kind == 'l')
            json += R"({"type":"text","level":0)" + indent + R"(,"text":"x","itemType":"li"})";
        else if (kind == 'q')
            json += R"({"type":"quote","level":0)" + indent + R"(,"text":"x","itemType":"oli"})";
        else if (kind == 'Q')
            json += R"({"type":"quote","level":0,"text":"x"})";
        else if (kind == 'h')
            json += R"({"type":"title","level":)" + level + R"(,"text":"x"})";
        else
            json += R"({"type":"text","level":0)" + indent + R"(,"text":"x"})";
    }
    return parseElementsJson(json + "]");
}

std::vector<int> itemUtilsNumbers(const std::vector<std::string> &codes) {
    ElementList blocks = itemUtilsBlocks(codes);
    std::vector<int> out;
    for (int i = 0; i < int(blocks.size()); ++i)
        out.push_back(ItemUtils::getItemListIndex(blocks, i));
    return out;
}

} // namespace

TEST(ItemUtilsTest, OrderedItemsAreNumberedWithinTheirRun) {
    struct Case {
        const char *name;
        std::vector<std::string> codes;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"a simple run", {"o", "o", "o"}, {1, 2, 3}},
        {"body text ends a run", {"o", "o", "t", "o"}, {1, 2, 0, 1}},
        {"a heading ends a run", {"o", "h1", "o"}, {1, 0, 1}},
        {"bulleted items end a run", {"o", "l", "o"}, {1, 0, 1}},
        {"deeper items are skipped", {"o", "o>1", "o>1", "o"}, {1, 1, 2, 2}},
        {"deeper text is skipped", {"o", "t>2", "o"}, {1, 0, 2}},
        {"a shallower item ends a run", {"o>1", "o", "o>1"}, {1, 1, 1}},
        {"images are not text and are skipped", {"o", "i", "o"}, {1, 0, 2}},
        {"quotes count apart", {"q", "o", "q", "o"}, {1, 1, 2, 2}},
        {"quote text ends a quote run", {"q", "Q", "q"}, {1, 0, 1}},
        {"heading-level items", {"o2", "o2", "h1", "o2"}, {1, 2, 0, 1}},
        {"deeper headings are skipped by heading-level items", {"o2", "h3", "o2"}, {1, 0, 2}},
        {"a heading-level item after text at level 0", {"o", "o2"}, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemUtilsNumbers(c.codes), c.numbers);
    }
}

TEST(ItemUtilsTest, RenumberingFollowsEditsAndLeavesOtherBlocksAlone) {
    ElementList blocks = itemUtilsBlocks({"o", "o", "o"});
    EXPECT_EQ(ItemUtils::getItemListIndex(blocks, 2), 3);
    // A stale number of an earlier item is renumbered with the run.
    blocks[0]->listNumber = 40;
    blocks[1]->listNumber = 41;
    EXPECT_EQ(ItemUtils::getItemListIndex(blocks, 2), 3);
    blocks.erase(blocks.begin());
    EXPECT_EQ(ItemUtils::getItemListIndex(blocks, 1), 2);
    // Out of range and other blocks: nothing happens.
    ElementList mixed = itemUtilsBlocks({"t", "l"});
    ItemUtils::calcDynamicBlockListIndex(mixed, 0);
    ItemUtils::calcDynamicBlockListIndex(mixed, 5);
    EXPECT_EQ(mixed[0]->listNumber, 0);
    EXPECT_EQ(ItemUtils::getItemListIndex(mixed, 1), 0);
}
