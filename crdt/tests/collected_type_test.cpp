// Shared types that callers still hold after the type's item was garbage collected.
// Run these under AddressSanitizer: the faults they guard against are reads of freed items.
#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace crdt;

namespace {

struct CollectedBlockFixture : ::testing::Test {
    std::unique_ptr<YDoc> doc = std::make_unique<YDoc>();
    std::shared_ptr<YArray> blocks = doc->getArray();
    std::shared_ptr<YMap> block = std::make_shared<YMap>();
    std::shared_ptr<YText> text = std::make_shared<YText>(QStringLiteral("hello"));

    void SetUp() override {
        doc->clientId = 1;
        block->set(QStringLiteral("type"), QStringLiteral("text"));
        block->set(QStringLiteral("text"), YValue(text));
        blocks->insert(0, {YValue(block), YValue(std::make_shared<YMap>())});
        text->format(0, 2, AttributeMap{{QStringLiteral("bold"), true}});
        // No undo manager keeps the items: the batch that deletes the block collects them.
        blocks->deleteRange(0, 1);
        ASSERT_TRUE(doc->transactionCleanups.empty());
    }
};

} // namespace

TEST_F(CollectedBlockFixture, HeldTextTakesInsertsAsDeletedItems) {
    ASSERT_NE(text->item, nullptr);
    EXPECT_TRUE(text->item->deleted());
    EXPECT_EQ(text->start, nullptr);

    text->insert(0, QStringLiteral("x"));
    text->insert(0, QStringLiteral("y"), AttributeMap{{QStringLiteral("italic"), true}});
    text->insertEmbed(1, YValue(zorv::Json{{"itemType", "formula"}}));
    text->format(0, 1, AttributeMap{{QStringLiteral("bold"), true}});
    text->deleteRange(0, 1);
    EXPECT_EQ(text->length, 0);
    EXPECT_EQ(text->toString(), QString());
    EXPECT_TRUE(text->toDelta().empty());
    for (Item *n = text->start; n; n = n->right)
        EXPECT_TRUE(n->deleted());

    block->set(QStringLiteral("level"), 2);
    EXPECT_TRUE(block->get(QStringLiteral("level")).isNull());
    EXPECT_FALSE(block->containsKey(QStringLiteral("text")));

    // The document itself goes on working.
    blocks->insert(1, {QStringLiteral("after")});
    EXPECT_EQ(blocks->toJsonList(), (zorv::Json{zorv::Json::object(), "after"}));
}

TEST_F(CollectedBlockFixture, PositionsInAHeldTextResolveToNothing) {
    for (std::int64_t assoc : {0, -1}) {
        auto position = RelativePosition::fromTypeIndex(*text, 0, assoc);
        ASSERT_TRUE(position.typeId.has_value());
        EXPECT_FALSE(AbsolutePosition::tryCreateFromRelativePosition(position, *doc).has_value()) << assoc;
    }
    auto inBlock = RelativePosition::fromTypeIndex(*block, 0);
    EXPECT_FALSE(AbsolutePosition::tryCreateFromRelativePosition(inBlock, *doc).has_value());

    // A unit inserted after the collection is found, in the old (deleted) text at index 0.
    text->insert(0, QStringLiteral("z"));
    auto afterInsert = RelativePosition::fromTypeIndex(*text, 1, -1);
    ASSERT_TRUE(afterInsert.item.has_value());
    auto absolute = AbsolutePosition::tryCreateFromRelativePosition(afterInsert, *doc);
    ASSERT_TRUE(absolute.has_value());
    EXPECT_EQ(absolute->type.get(), text.get());
    EXPECT_EQ(absolute->index, 0);
}

TEST_F(CollectedBlockFixture, UndoCaptureWalksTheCollectedParents) {
    // The manager marks deleted items inside its scope, walking up from the held text
    // through the collected block to the root.
    auto um = UndoManager::create(blocks);
    doc->transact([&](Transaction &) {
        blocks->insert(1, {1});
        text->insert(0, QStringLiteral("k"));
    });
    ASSERT_NE(text->start, nullptr);
    EXPECT_TRUE(text->start->keep());
    EXPECT_TRUE(UndoManager::isParentOf(blocks.get(), text->start));
    um->undo();
    EXPECT_EQ(blocks->toJsonList(), (zorv::Json{zorv::Json::object()}));
    EXPECT_EQ(text->toString(), QString());
}

TEST_F(CollectedBlockFixture, HeldTypesOutliveTheDocument) {
    doc.reset();
    EXPECT_EQ(text->doc, nullptr);
    EXPECT_EQ(text->item, nullptr);
    text->insert(0, QStringLiteral("queued")); // waits for a document, as before integration
    EXPECT_EQ(text->pending.size(), 1u);
    EXPECT_EQ(block->doc, nullptr);
}

TEST(CollectedType, TextWhoseItemMergedWithItsNeighbourStaysUsable) {
    // Two texts inserted together get consecutive items; once both are deleted and
    // collected the two items merge, and the held second text's item leaves the store.
    YDoc doc;
    doc.clientId = 1;
    auto list = doc.getArray(QStringLiteral("list"));
    auto first = std::make_shared<YText>();
    auto second = std::make_shared<YText>();
    list->insert(0, {YValue(first), YValue(second)});
    ASSERT_EQ(second->item->id.clock, 1);
    list->deleteRange(0, 2);
    EXPECT_EQ(doc.store.structsOf(1)->size(), 1u);

    second->insert(0, QStringLiteral("x"));
    EXPECT_EQ(second->toString(), QString());
    auto position = RelativePosition::fromTypeIndex(*second, 0);
    EXPECT_FALSE(AbsolutePosition::tryCreateFromRelativePosition(position, doc).has_value());
}
