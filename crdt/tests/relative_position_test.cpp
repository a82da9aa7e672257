#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace crdt;

namespace {

struct AbcFixture : ::testing::Test {
    YDoc doc;
    std::shared_ptr<YText> text;
    void SetUp() override {
        doc.clientId = 1;
        auto blocks = doc.getArray();
        auto map = std::make_shared<YMap>();
        text = std::make_shared<YText>(QStringLiteral("abc"));
        map->set(QStringLiteral("text"), YValue(text));
        blocks->insert(0, {YValue(map)});
    }
    std::int64_t resolve(const RelativePosition &position) {
        auto absolute = AbsolutePosition::tryCreateFromRelativePosition(position, doc);
        EXPECT_TRUE(absolute.has_value());
        if (!absolute)
            return -1;
        EXPECT_EQ(absolute->type.get(), text.get());
        return absolute->index;
    }
};

} // namespace

TEST_F(AbcFixture, PositionFollowsItsUnit) {
    auto position = RelativePosition::fromTypeIndex(*text, 1);
    ASSERT_TRUE(position.item.has_value());
    EXPECT_EQ(doc.store.getItem(*position.item)->id.client, 1);
    EXPECT_EQ(*position.typeId, text->item->id);
    EXPECT_FALSE(position.rootKey.has_value());
    text->insert(0, QStringLiteral("x"));
    EXPECT_EQ(resolve(position), 2);
    text->deleteRange(2, 1); // "b"
    EXPECT_EQ(text->toString(), QStringLiteral("xac"));
    EXPECT_EQ(resolve(position), 2); // where "b" was
    text->deleteRange(0, 1);
    EXPECT_EQ(resolve(position), 1);
}

TEST_F(AbcFixture, EndPositionsAndAssociation) {
    auto end = RelativePosition::fromTypeIndex(*text, 3);
    EXPECT_FALSE(end.item.has_value());
    text->insert(3, QStringLiteral("d"));
    EXPECT_EQ(resolve(end), 4);

    auto stickyLeft = RelativePosition::fromTypeIndex(*text, 3, -1);
    ASSERT_TRUE(stickyLeft.item.has_value());
    EXPECT_EQ(resolve(stickyLeft), 3);
    text->insert(4, QStringLiteral("e"));
    EXPECT_EQ(resolve(stickyLeft), 3);

    auto start = RelativePosition::fromTypeIndex(*text, 0, -1);
    EXPECT_FALSE(start.item.has_value());
    EXPECT_EQ(resolve(start), 0);
}

TEST_F(AbcFixture, PositionInADeletedBlockResolvesToZero) {
    auto position = RelativePosition::fromTypeIndex(*text, 2);
    auto um = UndoManager::create(doc.getArray()); // keeps the deleted block's content
    doc.getArray()->deleteRange(0, 1);
    EXPECT_EQ(resolve(position), 0);
}

TEST(RelativePosition, RootArrayEndAndUnknownUnits) {
    YDoc doc;
    auto blocks = doc.getArray();
    blocks->insert(0, {1, 2});
    auto end = RelativePosition::fromTypeIndex(*blocks, 2);
    EXPECT_EQ(*end.rootKey, QStringLiteral("blocks"));
    blocks->insert(2, {3});
    auto absolute = AbsolutePosition::tryCreateFromRelativePosition(end, doc);
    ASSERT_TRUE(absolute.has_value());
    EXPECT_EQ(absolute->index, 3);
    EXPECT_EQ(absolute->type.get(), blocks.get());

    RelativePosition foreign;
    foreign.item = ID{doc.clientId + 1, 0};
    foreign.rootKey = QStringLiteral("blocks");
    EXPECT_FALSE(AbsolutePosition::tryCreateFromRelativePosition(foreign, doc).has_value());

    RelativePosition nothing;
    EXPECT_THROW(AbsolutePosition::tryCreateFromRelativePosition(nothing, doc), CrdtError);

    // A root that does not exist yet is created as a plain type.
    RelativePosition other;
    other.rootKey = QStringLiteral("other");
    auto plain = AbsolutePosition::tryCreateFromRelativePosition(other, doc);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->index, 0);
    EXPECT_EQ(doc.get<YText>(QStringLiteral("other"))->length, 0);

    auto detached = std::make_shared<YArray>();
    EXPECT_THROW(detached->findRootTypeKey(), CrdtError);
}
